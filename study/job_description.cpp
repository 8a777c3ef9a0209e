/*
 * Reads what a job's preference text sets up by way of the engine's own routines. DescribeRecords
 * copies the settings out of records that are already read; DescribeJob gets such records from
 * InspectJob. The remaining functions call the engine inside embedded::run, each starting with
 * TabulaRasa, and carry their result out in captured variables.
 */
#include "study/job_description.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/entry.h"
#include "jobs/engine_text.h"
#include "host/embedded/embedded.h"
#include "matrix/matrix.h"
#include "model/model.h"
#include "prefs/batch.h"
#include "prefs/prefs.h"
#include "runtime/registry.h"

namespace kelvora::study {


bool DescribeJob(const jobs::JobInput& job, JobDescription* description, std::string* error) {
  return jobs::InspectJob(
      job, [&](const jobs::JobRecords& records) { DescribeRecords(records, description); },
      error);
}

void DescribeRecords(const jobs::JobRecords& records, JobDescription* description) {
  const Model* model = records.model;
  const RunSettings* settings = records.settings;
  description->shape = model->shape;
  description->shapeName = FunctionName(model->shape);
  for (int i = 0; i < 4; ++i) description->fixed[i] = !model->params[i].free;
  // The settings hold arrays with separate counts. They are copied into vectors, so these lists do
  // not point into the records.
  description->cuts.assign(settings->cuts, settings->cuts + settings->nCuts);
  description->psiCuts.assign(settings->psiCuts, settings->psiCuts + settings->nPsiCuts);
  description->conf.assign(settings->conf, settings->conf + settings->nConf);
  description->runs = records.simulation->runs;
  description->nIntervals = model->nIntervals;
  description->bounds = PriorBounds(model, records.data);
  description->simulated =
      records.simulation->genParamsGiven || records.simulation->genValues != nullptr;
  description->calibrated = settings->calibrate > 0;
  description->bootstrapT = settings->doBootstrapT;
  description->posterior = settings->posterior;
  description->profile = settings->profile;
}

std::string RefusedKey(const std::string& prefs) {
  std::string refused;
  embedded::run([&] {
    TabulaRasa();
    Batch* batch = jobs::CopyToBatch(prefs);
    char name[64];
    uint32_t length = 0;
    // Stops at the first refused key, since the loop runs only while refused is empty.
    while (refused.empty() &&
           NextIdentifier(batch, &length, name, sizeof name, kEvery) != nullptr) {
      const std::string key = name;
      // DATA and MATRIX_FORMAT must match in full, DATA_ and WRITE_ as prefixes: DATA_X is
      // refused, DATASET is not.
      if (key == "DATA" || key.rfind("DATA_", 0) == 0 || key == "MATRIX_FORMAT" ||
          key.rfind("WRITE_", 0) == 0)
        refused = key;
    }
    DisposeBatch(batch);
  });
  return refused;
}

bool HasPsiCuts(const std::string& prefs) {
  bool given = false;
  embedded::run([&] {
    TabulaRasa();
    Batch* batch = jobs::CopyToBatch(prefs);
    given = IdentifierAppearsInBatch(batch, "PSI_CUTS");
    DisposeBatch(batch);
  });
  return given;
}

bool ReadSeed(const std::string& prefs, bool* given, int32_t* seed, std::string* error) {
  double value = 0;
  *given = false;
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    Batch* batch = jobs::CopyToBatch(prefs);
    if (IdentifierAppearsInBatch(batch, "RANDOM_SEED")) {
      uint32_t length = 0;
      const char* text = FindVariableInBatch(batch, "RANDOM_SEED", &length, kLast);
      // given is set only after this read has returned, so a call that fails here leaves it false.
      value = ReadScalar(text, length, "RANDOM_SEED");
      *given = true;
    }
    DisposeBatch(batch);
  });
  if (r.failed) {
    *error = r.error;
    return false;
  }
  // Written as a negated range test so that a NaN is refused too. The upper bound is the largest
  // int32_t, which keeps the cast below in range.
  if (*given && !(value >= 0 && value <= 2147483647.0 && std::floor(value) == value)) {
    *error = "RANDOM_SEED must be a whole number from 0 to 2147483647";
    return false;
  }
  *seed = *given ? static_cast<int32_t>(value) : 0;
  return true;
}

std::vector<double> FittedPsi(ShapeFunction shape, const double* params,
                              const std::vector<double>& xs) {
  // Starts as all NaN, which is what the caller gets for a null shape or when the engine call
  // fails before the values are copied.
  std::vector<double> psi(xs.size(), std::numeric_limits<double>::quiet_NaN());
  if (shape == nullptr || xs.empty()) return psi;
  embedded::run([&] {
    TabulaRasa();
    double* values = ExpectedValues(nullptr, static_cast<uint16_t>(xs.size()), xs.data(), shape,
                                    params, "the fitted curve");
    // Copied before Destroy, which ends the use of the engine's array.
    psi.assign(values, values + xs.size());
    Destroy(values);
  });
  return psi;
}

}  // namespace kelvora::study
