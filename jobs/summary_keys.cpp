// The write keys a summary needs. The engine's own output naming (AssignOutput) says where
// the job already writes a result; a key is added only for what it writes nowhere, under a
// name of the summary's own.
#include <cctype>
#include <cstring>

#include "jobs/engine_text.h"
#include "jobs/summary.h"
#include "matrix/matrix.h"
#include "prefs/prefs.h"
#include "runtime/registry.h"

namespace kelvora::jobs {

namespace {

constexpr char kOwnPrefix[] = "kelvora_summary";

struct Wanted {
  const char* prefix;  // as in WRITE_<prefix><suffix>
  const char* suffix;  // null: the key is WRITE_<prefix> alone
  std::string* name;
};

void AddBundle(std::vector<Wanted>* wanted, const char* prefix, BundleNames* names) {
  const std::pair<const char*, std::string*> members[] = {
      {"_est", &names->est},         {"_sim", &names->sim},     {"_lims", &names->lims},
      {"_quant", &names->quant},     {"_clims", &names->clims}, {"_clevels", &names->clevels},
      {"_ccensored", &names->ccensored}, {"_bc", &names->bc},   {"_acc", &names->acc}};
  for (const auto& [suffix, name] : members) wanted->push_back({prefix, suffix, name});
}

// The bundles on psi are asked for only by a job with levels of psi, so that the text of
// any other job stays as it was.
std::vector<Wanted> WantedResults(SummaryRequest& r, bool psi) {
  std::vector<Wanted> wanted = {
      {"TH", "_est", &r.thresholds.est},     {"TH", "_sim", &r.thresholds.sim},
      {"TH", "_lims", &r.thresholds.lims},   {"TH", "_quant", &r.thresholds.quant},
      {"TH", "_clims", &r.thresholds.clims}, {"TH", "_clevels", &r.thresholds.clevels},
      {"TH", "_ccensored", &r.thresholds.ccensored},
      {"SL", "_clevels", &r.slopes.clevels}, {"SL", "_ccensored", &r.slopes.ccensored},
      {"TH", "_bc", &r.thresholds.bc},
      {"TH", "_acc", &r.thresholds.acc},     {"SL", "_est", &r.slopes.est},
      {"SL", "_sim", &r.slopes.sim},         {"SL", "_lims", &r.slopes.lims},
      {"SL", "_quant", &r.slopes.quant},     {"SL", "_clims", &r.slopes.clims},
      {"SL", "_bc", &r.slopes.bc},           {"SL", "_acc", &r.slopes.acc},
      {"ST", "_cpe", &r.statsCpe},           {"RANDOM_SEED", nullptr, &r.seed},
      {"CONVERGED", nullptr, &r.converged},  {"UNCONVERGED_REFITS", nullptr, &r.unconverged},
      {"PA", "_post", &r.params.post},       {"TH", "_post", &r.thresholds.post},
      {"SL", "_post", &r.slopes.post},       {"POST_GRID", nullptr, &r.postGrid},
      {"TH", "_plims", &r.thresholds.plims}, {"SL", "_plims", &r.slopes.plims},
      {"POST_EVALUATIONS", nullptr, &r.postEvaluations},
      {"POST_DISPERSION", nullptr, &r.postDispersion},
      {"POST_DISPERSION_TEST", nullptr, &r.postDispersionTest}};
  if (psi) {
    AddBundle(&wanted, "PSI_TH", &r.psiThresholds);
    AddBundle(&wanted, "PSI_SL", &r.psiSlopes);
  }
  return wanted;
}

bool HasPsiCuts(Batch* batch) { return IdentifierAppearsInBatch(batch, "PSI_CUTS"); }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The name the engine gives this result under the batch's keys; empty when it writes none.
std::string OutputName(Batch* batch, const Wanted& w) {
  matrix* m = m_new(nullptr, 2, 0, 0);
  AssignOutput(m, batch, w.prefix, w.suffix, "%lg");
  std::string name = m->outputName != nullptr ? m->outputName : "";
  Destroy(m->outputName);
  m->outputName = nullptr;  // looked at, never written
  m_free(m);
  const std::string lower = Lower(name);
  return lower == "null" || lower == "false" || lower == "0" ? "" : name;
}

std::string Key(const Wanted& w, bool member) {
  return "WRITE_" + std::string(w.prefix) + (member && w.suffix != nullptr ? w.suffix : "");
}

// The keys to add for what the job writes nowhere: a whole bundle where the job names none
// of it, a member where the job sends its bundle nowhere. A member the job itself sends
// nowhere stays so.
std::vector<std::string> MissingKeys(Batch* batch, const std::string& prefix,
                                     SummaryRequest& r) {
  std::vector<std::string> keys;
  for (const Wanted& w : WantedResults(r, HasPsiCuts(batch))) {
    if (!OutputName(batch, w).empty()) continue;
    if (IdentifierAppearsInBatch(batch, Key(w, true).c_str())) continue;
    const bool bundleGiven =
        w.suffix != nullptr && IdentifierAppearsInBatch(batch, Key(w, false).c_str());
    const std::string key = Key(w, bundleGiven);
    const std::string variable = prefix + Lower(key.substr(6));
    bool known = false;
    for (const std::string& k : keys) known = known || k == key;
    if (known) continue;
    keys.push_back(key);
    r.added.push_back(variable);
  }
  return keys;
}

// The start of the summary's own names: one that the job's text does not hold anywhere.
std::string OwnPrefix(const std::string& prefs) {
  const std::string text = Lower(prefs);
  std::string prefix = kOwnPrefix;
  for (int n = 2; text.find(prefix) != std::string::npos; ++n)
    prefix = kOwnPrefix + std::to_string(n);
  return prefix + "_";
}

}  // namespace

SummaryRequest AddSummaryKeys(JobInput* input) {
  SummaryRequest request;
  std::vector<std::string> keys;
  const std::string prefix = OwnPrefix(input->prefs);
  if (!InQuietCall(
          [&] {
            Batch* batch = CopyToBatch(input->prefs);
            keys = MissingKeys(batch, prefix, request);
            DisposeBatch(batch);
          },
          nullptr))
    return SummaryRequest{};
  for (size_t i = 0; i < keys.size(); ++i)
    input->prefs += "\n#" + Lower(keys[i]) + " " + request.added[i];
  const bool named = InQuietCall(
      [&] {
        Batch* batch = CopyToBatch(input->prefs);
        for (const Wanted& w : WantedResults(request, HasPsiCuts(batch)))
          *w.name = OutputName(batch, w);
        DisposeBatch(batch);
      },
      nullptr);
  std::string error;
  request.ready = named && ReadJobSettings(*input, &request.settings, &error);
  return request;
}

void DropSummaryResults(JobOutcome* outcome, const SummaryRequest& request) {
  auto own = [&](const NamedArray& r) {
    for (const std::string& v : request.added)
      if (r.name == v || r.name.compare(0, v.size() + 1, v + ".") == 0) return true;
    return false;
  };
  std::erase_if(outcome->results, own);
}

}  // namespace kelvora::jobs
