// The body of every engine call: decide what the job is, check it, fit, compute statistics,
// simulate, and turn the simulated distributions into limits.
#include "engine/core.h"

#include <cmath>

#include "engine/adaptive.h"
#include "engine/core_internal.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/registry.h"
#include "stats/gof.h"
#include "stats/limits.h"
#include "stats/sens.h"

namespace kelvora {

using core_detail::RunFlags;

namespace {

bool AnyResponses(const DataSet* data) {
  for (uint16_t i = 0; i < data->nPoints; i++)
    if (data->nRight[i] > 0) return true;
  return false;
}

bool HasStimulusValues(const DataSet* data) {
  return data->x != nullptr && data->nPoints > 0 && !std::isnan(data->x[0]);
}

// Step 5: a job that simulates from the fit, or not at all, has the fitted model as its
// generating distribution; its parameters are filled in by the fit.
void SettleGeneratingDistribution(const Model* model, SimulationSpec* spec, RunFlags* flags) {
  if (flags->fromFit || flags->noRuns) {
    spec->genShape = model->shape;
    spec->genParamsGiven = false;
    Destroy(spec->genValues);
    spec->genValues = nullptr;
    spec->nGenValues = 0;
    flags->genMode = 0;
  } else {
    flags->genMode = spec->genValues != nullptr ? 2 : 1;
  }
  if (spec->genParamsGiven) CheckParams(spec->genShape, spec->genParams, "error in generating parameters");
}

void DeriveFlags(const DataSet* data, const Model* model, const SimulationSpec* spec,
                 const RunSettings* settings, RunFlags* flags) {
  const bool runs = spec->runs > 0;
  flags->hasResponses = AnyResponses(data);
  flags->hasX = HasStimulusValues(data);
  flags->doFit = flags->genMode == 0;
  flags->fitSims = runs && settings->computeParams;
  flags->parametricGen = runs && (flags->genMode == 0 || flags->genMode == 1);
  flags->doFisher = settings->computeParams && flags->parametricGen &&
                    spec->genShape == model->shape && flags->hasX;
}

// Step 10, and every simulation from given parameters: the generating parameters stand in for the
// estimate from the data.
void ReportGeneratingParamsAsEstimate(const Model* model, const SimulationSpec* spec,
                                      RunSettings* settings, const RunFlags& flags) {
  matrix* est = settings->params.est;
  if (flags.doFit || spec->genShape != model->shape || !spec->genParamsGiven) return;
  // The bias correction, the acceleration, the bootstrap-t terms and the cumulative
  // probabilities all measure the simulations against the estimate: without a fit, the
  // generating parameters are that estimate.
  if (!core_detail::HasOutputName(est) && !flags.doFisher) return;
  m_allocate(est);
  core_detail::FillInWalkOrder(est, spec->genParams, 4);
}

void TagOutputPositions(const SimulationSpec* spec, RunSettings* settings,
                        const RunFlags& flags) {
  if (flags.doFit) settings->params.est->outputArg = 1;
  if (settings->computeStats) settings->stats.est->outputArg = 2;
  if (spec->runs > 0 && settings->computeParams) {
    settings->params.sim->outputArg = 3;
    settings->ldot->outputArg = 5;
  }
  if (spec->runs > 0 && settings->computeStats) settings->stats.sim->outputArg = 4;
}

}  // namespace

void Core(DataSet* data, Model* model, SimulationSpec* spec, RunSettings* settings) {
  if (spec->runs > 0) gBugRef = spec->randomSeed;
  CheckModel(model, false);

  RunFlags flags{};
  flags.noRuns = spec->runs == 0;
  flags.fromFit = spec->runs > 0 && spec->genShape == model->shape && !spec->genParamsGiven &&
                  spec->genValues == nullptr;
  core_detail::CheckGenValues(data, spec);
  SettleGeneratingDistribution(model, spec, &flags);
  DeriveFlags(data, model, spec, settings, &flags);
  core_detail::CheckJobData(data, model, spec, flags);

  ReportGeneratingParamsAsEstimate(model, spec, settings, flags);
  if (settings->verbose && (flags.doFit || flags.fitSims)) ReportModel(model);

  if (flags.doFit) core_detail::FitRealData(data, model, spec, settings);
  if (settings->computeParams && spec->genParamsGiven && settings->nCuts > 0)
    core_detail::EstimateThresholdsAndSlopes(spec, settings);
  double* psiGen = core_detail::DataStatistics(data, spec, settings, flags);

  if (spec->runs > 0) core_detail::Simulate(data, model, spec, settings, flags);
  if (settings->verbose) FlushPrintBuffer(false);

  if (settings->computeParams && flags.genMode != 2 && spec->genShape == model->shape) {
    FindSensParams(settings->sensParams, settings->inRegion, settings->params.sim,
                   settings->nSens, settings->sensCoverage, data, model, spec);
  } else {
    m_setsize(settings->sensParams, 2, 0, 0);
    m_setsize(settings->inRegion, 2, 0, 0);
  }

  // Bundles without cuts have no columns and nothing to correct.
  if (flags.doFisher) {
    BCATerms(&settings->params, settings->ldot);
    if (settings->nCuts > 0) {
      BCATerms(&settings->thresholds, settings->ldot);
      BCATerms(&settings->slopes, settings->ldot);
    }
  }
  if (settings->nConf > 0) {
    Limits(&settings->thresholds, settings->conf, settings->nConf);
    Limits(&settings->slopes, settings->conf, settings->nConf);
    Limits(&settings->params, settings->conf, settings->nConf);
  }
  CPE(settings->params.cpe, settings->params.est, settings->params.sim);
  CPE(settings->stats.cpe, settings->stats.est, settings->stats.sim);
  CPE(settings->thresholds.cpe, settings->thresholds.est, settings->thresholds.sim);
  CPE(settings->slopes.cpe, settings->slopes.est, settings->slopes.sim);

  TagOutputPositions(spec, settings, flags);
  Destroy(psiGen);
}

}  // namespace kelvora
