/*
 * Turns a job into engine runs by assembling option text, and reads the named result arrays back
 * into flat vectors. FindTruth comes first: its values fix the order and number of quantities that
 * MakePlan stores. MakePlan then prepares two texts, one to simulate and one to fit, that are the
 * same for every experiment. RunExperiment adds a seed to each, passes the simulated sample to the
 * fit and collects estimates and limits; it leaves the plan unchanged, so threads can share one.
 */
#include "coverage/experiment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "coverage/job_text.h"
#include "coverage/seeds.h"
#include "runtime/errors.h"

namespace kelvora::coverage {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Names the check gives the results it reads back; the job's own output keys are dropped.
const char* const kBundles[3] = {"PA", "TH", "SL"};

// The result points into outcome.results, so it can be used only while that outcome lives; null
// means no array has exactly this name.
const jobs::NamedArray* Find(const jobs::JobOutcome& outcome, const std::string& name) {
  for (const jobs::NamedArray& a : outcome.results)
    if (a.name == name) return &a;
  return nullptr;
}

// With %.17g a double reads back as the same value, and four such numbers of at most 24 characters
// each fit the buffer together with the key.
std::string Line(const char* format, double a, double b, double c, double d) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
  return buffer;
}

std::string Number(const char* key, long long value) {
  return "#" + std::string(key) + " " + std::to_string(value) + "\n";
}

// Output keys for the members of the three bundles that the check reads.
std::string ResultKeys(const char* const* members, size_t count) {
  // Bundle PA with member EST gives "#WRITE_PA_EST KVC_PA_EST"; the second name is the one Find
  // looks up afterwards.
  std::string keys;
  for (const char* bundle : kBundles)
    for (size_t m = 0; m < count; m++)
      keys += "#WRITE_" + std::string(bundle) + "_" + members[m] + " KVC_" + bundle + "_" +
              members[m] + "\n";
  return keys;
}

// Copies rows first .. first + rows - 1 of column k of a result with first + rows rows into
// `out` (NaN when the result is missing or of another size, as for a quantity the job does
// not have).
void Column(const jobs::NamedArray* a, size_t k, size_t rows, double* out, size_t first = 0) {
  // Values lie column by column. With 2 levels and first = 3 the array must have 5 rows, and
  // column 1 is read from elements 8 and 9. The row count must match exactly, so an array of
  // another shape yields NaN instead of shifted values.
  const bool fits = a != nullptr && a->rows == first + rows && k < a->cols;
  for (size_t r = 0; r < rows; r++) out[r] = fits ? a->data[first + r + k * a->rows] : kNaN;
}

// These two split the flat order of Truth among PA, TH and SL. With 3 cuts there are 10
// quantities: PA takes 0 to 3, TH 4 to 6 and SL 7 to 9.
size_t BundleColumns(size_t b, size_t quantities) { return b == 0 ? 4 : (quantities - 4) / 2; }
size_t BundleOffset(size_t b, size_t quantities) {
  return b == 0 ? 0 : 4 + (b - 1) * BundleColumns(1, quantities);
}

bool IsDataKey(const std::string& key) {
  return key == "DATA" || key.rfind("DATA_", 0) == 0 || key == "MATRIX_FORMAT";
}

}  // namespace

bool FindTruth(const jobs::JobInput& job, const JobDesign& design, Truth* truth,
               std::string* error) {
  std::string text;
  if (!FilterEntries(job.prefs, IsOutputKey, &text, error)) return false;
  // With #gen_params one simulation makes the engine report the generating function as the
  // estimate; otherwise the fit to the data is the truth.
  text += design.genParamsGiven
              ? "#RUNS 1\n#COMPUTE_STATS false\n#SENS 0\n#DO_BOOTSTRAP_T false\n#REFIT false\n"
              : "#RUNS 0\n";
  const char* est[] = {"EST"};
  text += "#VERBOSE false\n" + ResultKeys(est, 1);
  jobs::JobInput input = job;
  input.prefs = text;
  jobs::JobOutcome outcome = jobs::RunJob(input);
  if (!outcome.ok) {
    *error = "the truth could not be found: " + outcome.error;
    return false;
  }
  const size_t nCuts = design.cuts.size();
  // This length becomes plan->quantities, from which BundleColumns works back the number of cuts.
  truth->values.assign(4 + 2 * nCuts, kNaN);
  for (size_t b = 0; b < 3; b++) {
    const jobs::NamedArray* a = Find(outcome, std::string("KVC_") + kBundles[b] + "_EST");
    const size_t columns = BundleColumns(b, truth->values.size());
    // The copy below takes the whole array, so a wider one would run into the next bundle's
    // values.
    if (a == nullptr || a->rows != 1 || a->cols != columns) {
      *error = "the truth could not be found: the job gives no estimates of the fitting shape";
      return false;
    }
    std::copy(a->data.begin(), a->data.end(),
              truth->values.begin() + BundleOffset(b, truth->values.size()));
  }
  std::copy(truth->values.begin(), truth->values.begin() + 4, truth->params);
  return true;
}

bool MakePlan(const jobs::JobInput& job, const JobDesign& design, const Truth& truth,
              ExperimentPlan* plan, std::string* error) {
  std::string base;
  if (!FilterEntries(job.prefs, IsOutputKey, &base, error)) return false;
  const std::string generator =
      Line("#GEN_PARAMS %.17g %.17g %.17g %.17g\n", truth.params[0], truth.params[1],
           truth.params[2], truth.params[3]);
  // One simulated data set written back in the job's layout, nothing fitted.
  plan->simulateText = base + generator +
                       "#RUNS 1\n#REFIT false\n#COMPUTE_PARAMS false\n#COMPUTE_STATS false\n"
                       "#SENS 0\n#VERBOSE false\n#THREADS 1\n#WRITE_DATA 1, KVC_SAMPLE\n";

  std::string fit;
  // The sample replaces the job's data, and each experiment appends its own seed. GEN_PARAMS left
  // in the text would make the engine report the truth as the estimate instead of the fit to the
  // sample.
  auto dropForFit = [](const std::string& key) {
    return IsOutputKey(key) || IsDataKey(key) || key == "GEN_PARAMS" || key == "GEN_SHAPE" ||
           key == "RANDOM_SEED";
  };
  if (!FilterEntries(job.prefs, dropForFit, &fit, error)) return false;
  std::vector<const char*> members{"EST", "QUANT", "LIMS"};
  if (design.bootstrapT) members.push_back("TLIMS");
  if (design.calibrated) members.push_back("CLIMS");
  if (design.posterior) members.push_back("POST");
  if (design.profile) members.push_back("PLIMS");
  // The experiments share the cores: each refits its bootstrap on its own thread.
  plan->fitText = fit + "#MATRIX_FORMAT " + design.matrixFormat +
                  "\n#VERBOSE false\n#THREADS 1\n" +
                  ResultKeys(members.data(), members.size());
  // Only the address is kept: the job must outlive the plan, because RunExperiment copies it for
  // every simulation.
  plan->job = &job;
  plan->seed = design.seed;
  plan->quantities = truth.values.size();
  plan->levels = design.conf.size();
  plan->bootstrapT = design.bootstrapT;
  plan->calibrated = design.calibrated;
  plan->posterior = design.posterior;
  plan->profile = design.profile;
  plan->conf = design.conf;
  return true;
}

ExperimentResult RunExperiment(const ExperimentPlan& plan, uint32_t index,
                               const std::atomic<bool>* stop) {
  ExperimentResult result;
  const auto goOn = [stop](uint32_t, uint32_t) { return !*stop; };
  jobs::JobInput simulate = *plan.job;
  simulate.progress = goOn;
  // The seed is derived from the master seed, the index and the stream, not from the thread or the
  // order of running.
  simulate.prefs = plan.simulateText +
                   Number("RANDOM_SEED", ExperimentSeed(plan.seed, index, Stream::kData));
  jobs::JobOutcome simulated = jobs::RunJob(simulate);
  const jobs::NamedArray* sample = simulated.ok ? Find(simulated, "KVC_SAMPLE") : nullptr;
  if (!simulated.ok || sample == nullptr || sample->cols != 3) {
    result.error = simulated.ok ? "no simulated data" : simulated.error;
    return result;
  }

  // Starts empty rather than as a copy of the job, since fitText has lost its data keys and the
  // sample arrives through data and rows.
  jobs::JobInput fit;
  fit.prefs = plan.fitText +
              Number("RANDOM_SEED", ExperimentSeed(plan.seed, index, Stream::kBootstrap));
  fit.data = sample->data;
  fit.rows = sample->rows;
  fit.progress = goOn;
  jobs::JobOutcome fitted = jobs::RunJob(fit);
  if (!fitted.ok) {
    result.error = fitted.error;
    return result;
  }

  const size_t q = plan.quantities, n = plan.levels;
  result.estimates.assign(q, kNaN);
  // Sized before the loop because Column writes through raw pointers. With 2 levels, quantity 7
  // fills elements 14 and 15 of each kind.
  for (auto& l : result.limits) l.assign(q * n, kNaN);
  for (size_t b = 0; b < 3; b++) {
    const std::string prefix = std::string("KVC_") + kBundles[b] + "_";
    const jobs::NamedArray* est = Find(fitted, prefix + "EST");
    const jobs::NamedArray* quant = Find(fitted, prefix + "QUANT");
    const jobs::NamedArray* lims = Find(fitted, prefix + "LIMS");
    // Kinds the plan leaves out get a null array, which Column turns into NaN limits.
    const jobs::NamedArray* tlims = plan.bootstrapT ? Find(fitted, prefix + "TLIMS") : nullptr;
    const jobs::NamedArray* clims = plan.calibrated ? Find(fitted, prefix + "CLIMS") : nullptr;
    const jobs::NamedArray* post = plan.posterior ? Find(fitted, prefix + "POST") : nullptr;
    const jobs::NamedArray* plims = plan.profile ? Find(fitted, prefix + "PLIMS") : nullptr;
    for (size_t k = 0; k < BundleColumns(b, q); k++) {
      const size_t at = BundleOffset(b, q) + k;
      Column(est, k, 1, &result.estimates[at]);
      // Slots 0 to 5 of limits follow the order of the Kind enumeration, so a change to one needs
      // the same change here.
      Column(quant, k, n, &result.limits[0][at * n]);
      Column(lims, k, n, &result.limits[1][at * n]);
      Column(tlims, k, n, &result.limits[2][at * n]);
      Column(clims, k, n, &result.limits[3][at * n]);
      Column(post, k, n, &result.limits[4][at * n], 3);  // after the mean, median and mode
      Column(plims, k, n, &result.limits[5][at * n]);
    }
  }
  result.ok = true;
  return result;
}

}  // namespace kelvora::coverage
