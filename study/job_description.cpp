#include "study/job_description.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/entry.h"
#include "host/embedded/embedded.h"
#include "matrix/matrix.h"
#include "model/model.h"
#include "prefs/batch.h"
#include "prefs/prefs.h"
#include "runtime/registry.h"

namespace kelvora::study {

namespace {

// A batch over a registry copy of the text, as the engine's entry point makes one.
Batch* BatchOf(const std::string& text) {
  char* copy = New<char>(static_cast<uint32_t>(text.size() + 1));
  std::memcpy(copy, text.data(), text.size());
  return BatchString(copy, static_cast<uint32_t>(text.size()), true);
}

}  // namespace

bool DescribeJob(const jobs::JobInput& job, JobDescription* description, std::string* error) {
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    m_init();
    Batch* batch = BatchOf(job.prefs);
    matrix* dataMatrix = nullptr;
    if (job.rows > 0)
      dataMatrix = m_new(const_cast<double*>(job.data.data()), 2, static_cast<int>(job.rows), 3);
    Model* model = nullptr;
    DataSet* data = nullptr;
    SimulationSpec* simulation = nullptr;
    RunSettings* settings = nullptr;
    InitPrefs(batch, &model, &data, &simulation, &settings, dataMatrix);
    DisposeBatch(batch);
    m_free(dataMatrix);

    description->shape = model->shape;
    description->shapeName = FunctionName(model->shape);
    for (int i = 0; i < 4; ++i) description->fixed[i] = !model->params[i].free;
    description->cuts.assign(settings->cuts, settings->cuts + settings->nCuts);
    description->conf.assign(settings->conf, settings->conf + settings->nConf);
    description->runs = simulation->runs;
    description->calibrated = settings->calibrate > 0;
    CleanUp(data, model, simulation, settings);
  });
  // The result matrices it named were written to the workspace on the way out.
  embedded::clearWorkspace();
  if (r.failed) *error = r.error;
  return !r.failed;
}

std::string RefusedKey(const std::string& prefs) {
  std::string refused;
  embedded::run([&] {
    TabulaRasa();
    Batch* batch = BatchOf(prefs);
    char name[64];
    uint32_t length = 0;
    while (refused.empty() &&
           NextIdentifier(batch, &length, name, sizeof name, kEvery) != nullptr) {
      const std::string key = name;
      if (key == "DATA" || key.rfind("DATA_", 0) == 0 || key == "MATRIX_FORMAT" ||
          key.rfind("WRITE_", 0) == 0)
        refused = key;
    }
    DisposeBatch(batch);
  });
  return refused;
}

bool ReadSeed(const std::string& prefs, bool* given, int32_t* seed, std::string* error) {
  double value = 0;
  *given = false;
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    Batch* batch = BatchOf(prefs);
    if (IdentifierAppearsInBatch(batch, "RANDOM_SEED")) {
      uint32_t length = 0;
      const char* text = FindVariableInBatch(batch, "RANDOM_SEED", &length, kLast);
      value = ReadScalar(text, length, "RANDOM_SEED");
      *given = true;
    }
    DisposeBatch(batch);
  });
  if (r.failed) {
    *error = r.error;
    return false;
  }
  if (*given && !(value >= 0 && value <= 2147483647.0 && std::floor(value) == value)) {
    *error = "RANDOM_SEED must be a whole number from 0 to 2147483647";
    return false;
  }
  *seed = *given ? static_cast<int32_t>(value) : 0;
  return true;
}

std::vector<double> FittedPsi(ShapeFunction shape, const double* params,
                              const std::vector<double>& xs) {
  std::vector<double> psi(xs.size(), std::numeric_limits<double>::quiet_NaN());
  if (shape == nullptr || xs.empty()) return psi;
  embedded::run([&] {
    TabulaRasa();
    double* values = ExpectedValues(nullptr, static_cast<uint16_t>(xs.size()), xs.data(), shape,
                                    params, "the fitted curve");
    psi.assign(values, values + xs.size());
    Destroy(values);
  });
  return psi;
}

}  // namespace kelvora::study
