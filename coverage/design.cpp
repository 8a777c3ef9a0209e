/*
 * Copies what a coverage check needs out of the engine's records while InspectJob's callback has
 * them at hand, so that JobDesign owns its lists and flags and keeps no pointer into those
 * records.
 */
#include "coverage/design.h"

#include "jobs/engine_text.h"
#include "model/model.h"

namespace kelvora::coverage {

bool ReadDesign(const jobs::JobInput& job, JobDesign* design, std::string* error) {
  return jobs::InspectJob(
      job,
      [&](const jobs::JobRecords& records) {
        const Model* model = records.model;
        const SimulationSpec* simulation = records.simulation;
        const RunSettings* settings = records.settings;
        design->cuts.assign(settings->cuts, settings->cuts + settings->nCuts);
        design->conf.assign(settings->conf, settings->conf + settings->nConf);
        for (int i = 0; i < 4; i++) design->free[i] = model->params[i].free;
        design->seed = simulation->randomSeed;
        design->genParamsGiven = simulation->genParamsGiven;
        // Only the presence of generating values matters here: PrepareCheck refuses such a job, so
        // the values themselves are not copied.
        design->genValuesGiven = simulation->genValues != nullptr;
        design->genShapeDiffers = simulation->genShape != model->shape;
        design->bootstrapT = settings->doBootstrapT;
        design->calibrated = settings->calibrate > 0;
        design->posterior = settings->posterior;
        design->profile = settings->profile;
        design->computeParams = settings->computeParams;
        design->runs = simulation->runs;
        const uint32_t format = settings->dataFormat;
        // Codes other than 2 and 3 give XYN. The names are string literals, so the stored pointer
        // stays valid after the callback returns.
        design->matrixFormat = format == 2 ? "XRW" : format == 3 ? "XRN" : "XYN";
      },
      error);
}

}  // namespace kelvora::coverage
