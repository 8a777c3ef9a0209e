#include "coverage/design.h"

#include <cstring>

#include "records/dataset.h"
#include "engine/entry.h"
#include "records/records.h"
#include "host/embedded/embedded.h"
#include "matrix/matrix.h"
#include "prefs/batch.h"
#include "prefs/prefs.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora::coverage {

bool ReadDesign(const jobs::JobInput& job, JobDesign* design, std::string* error) {
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    m_init();
    Batch* batch = nullptr;
    if (!job.prefs.empty()) {
      char* text = New<char>(static_cast<uint32_t>(job.prefs.size() + 1));
      std::memcpy(text, job.prefs.data(), job.prefs.size());
      batch = BatchString(text, static_cast<uint32_t>(job.prefs.size()), true);
    }
    // The wrapper shares the job's storage, as the entry point shares the host's.
    matrix* data = nullptr;
    if (job.rows > 0)
      data = m_new(const_cast<double*>(job.data.data()), 2, static_cast<int>(job.rows), 3);
    Model* model = nullptr;
    DataSet* dataSet = nullptr;
    SimulationSpec* simulation = nullptr;
    RunSettings* settings = nullptr;
    InitPrefs(batch, &model, &dataSet, &simulation, &settings, data);
    DisposeBatch(batch);
    m_free(data);

    design->cuts.assign(settings->cuts, settings->cuts + settings->nCuts);
    design->conf.assign(settings->conf, settings->conf + settings->nConf);
    for (int i = 0; i < 4; i++) design->free[i] = model->params[i].free;
    design->seed = simulation->randomSeed;
    design->genParamsGiven = simulation->genParamsGiven;
    design->genValuesGiven = simulation->genValues != nullptr;
    design->genShapeDiffers = simulation->genShape != model->shape;
    design->bootstrapT = gDoBootstrapT;
    design->calibrated = settings->calibrate > 0;
    design->computeParams = settings->computeParams;
    design->runs = simulation->runs;
    design->matrixFormat = gDataFormat == 2 ? "XRW" : gDataFormat == 3 ? "XRN" : "XYN";
    CleanUp(dataSet, model, simulation, settings);
  });
  if (r.failed) *error = r.error;
  return !r.failed;
}

}  // namespace kelvora::coverage
