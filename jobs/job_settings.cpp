// What a job asks for, read with the engine's own option reader (the same key walk, defaults
// and checks as a run) and described with the engine's own model report.
#include <cstring>

#include "engine/entry.h"
#include "jobs/engine_text.h"
#include "jobs/progress_scope.h"
#include "jobs/summary.h"
#include "host/embedded/embedded.h"
#include "matrix/matrix.h"
#include "model/model.h"
#include "prefs/prefs.h"
#include "runtime/registry.h"

namespace kelvora::jobs {

// Gives null for empty text instead of a batch of length 0, so code that walks the batch itself
// must test for null first, as Entries does. Callers run this inside a host call, after
// TabulaRasa.
Batch* CopyToBatch(const std::string& text) {
  if (text.empty()) return nullptr;
  const auto length = static_cast<uint32_t>(text.size());
  char* copy = New<char>(length + 1);
  std::memcpy(copy, text.data(), length);
  return BatchString(copy, length, true);
}

// A failure inside body comes back as false with its message. On failure error is written without
// a test, so it may not be null here, unlike in InQuietCall; on success it keeps its old content.
bool InHostCall(const std::function<void()>& body, std::string* error) {
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    body();
  });
  if (r.failed) *error = r.error;
  return !r.failed;
}

// The console text is handed over on failure as well as on success, and either pointer may be null
// when the caller has no use for it.
bool InQuietCall(const std::function<void()>& body, std::string* error, std::string* console) {
  embedded::CallResult r = embedded::runQuietly([&] {
    TabulaRasa();
    m_init();
    body();
  });
  if (r.failed && error != nullptr) *error = r.error;
  if (console != nullptr) *console = r.console;
  return !r.failed;
}

namespace {

// Reads the job's records, gives them to body and releases them: inside a host call.
void WithRecords(const JobInput& job, const std::function<void(const JobRecords&)>& body) {
  std::vector<double> data = job.data;  // the matrix wrapper wants writable storage
  // The matrix counts only when its size agrees with the row count: 4 rows need exactly 12 values.
  // Otherwise ReadRunRecords gets a null pointer in its place.
  const bool given = job.rows > 0 && data.size() == 3 * job.rows;
  const RunRecords r = ReadRunRecords(CopyToBatch(job.prefs), given ? data.data() : nullptr,
                                      static_cast<int32_t>(job.rows), 3, false);
  // The records are released right after body returns, so body must copy whatever has to outlive
  // the call.
  body(JobRecords{r.model, r.data, r.simulation, r.settings});
  CleanUp(r.data, r.model, r.simulation, r.settings);
}

}  // namespace

bool InspectJob(const JobInput& job, const std::function<void(const JobRecords&)>& read,
                std::string* error, std::string* console) {
  return InQuietCall([&] { WithRecords(job, read); }, error, console);
}

JobOutcome RunWithJobRecords(const JobInput& job,
                             const std::function<void(const JobRecords&)>& body) {
  // The lambda is called on the spot so that scope ends as soon as the run returns, before the
  // outcome is put together.
  embedded::CallResult r = [&] {
    ProgressScope scope(job.progress);
    return embedded::runQuietly([&] {
      TabulaRasa();
      m_init();
      WithRecords(job, body);
    });
  }();
  JobOutcome outcome;
  outcome.ok = !r.failed;
  outcome.error = r.error;
  outcome.console = r.console;
  outcome.warnings = r.warnings;
  return outcome;
}

bool ReadJobSettings(const JobInput& input, JobSettings* out, std::string* error) {
  JobSettings settings;
  std::string report;
  // Everything is gathered in locals and moved to the caller only at the end, so a failed call
  // leaves *out untouched. The captured console text becomes settings.model, so anything else
  // printed in this body would end up in the model report.
  const bool ok = InspectJob(
      input,
      [&](const JobRecords& job) {
        const Model* model = job.model;
        const SimulationSpec* simulation = job.simulation;
        const RunSettings* run = job.settings;
        ReportModel(model);  // the only text printed here

        settings.shape = FunctionName(model->shape);
        settings.genShape = FunctionName(simulation->genShape);
        settings.cuts.assign(run->cuts, run->cuts + run->nCuts);
        settings.psiCuts.assign(run->psiCuts, run->psiCuts + run->nPsiCuts);
        settings.conf.assign(run->conf, run->conf + run->nConf);
        settings.runs = simulation->runs;
        settings.computeParams = run->computeParams;
        settings.computeStats = run->computeStats;
        settings.posterior = run->posterior;
        settings.logSlopes = model->logSlopes;
        settings.genParamsGiven = simulation->genParamsGiven;
        std::memcpy(settings.genParams, simulation->genParams, sizeof settings.genParams);
        settings.genValuesGiven = simulation->genValues != nullptr;
        for (int i = 0; i < 4; ++i) settings.paramFree[i] = model->params[i].free;
        settings.bounds = PriorBounds(model, job.data);
        settings.shiftSlopeForm = model->shiftSlopeForm;
        settings.blocks = job.data->nPoints;
        // Two blocks with 8 right and 2 wrong, and 5 right and 5 wrong, add 10 + 10 = 20 trials.
        for (uint16_t i = 0; i < job.data->nPoints; ++i)
          settings.trials += job.data->nRight[i] + job.data->nWrong[i];
      },
      error, &report);
  if (!ok) return false;
  settings.model = report;
  *out = std::move(settings);
  return true;
}

}  // namespace kelvora::jobs
