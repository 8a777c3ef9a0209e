// The body of every engine call: decide what the job is, check it, fit, compute statistics,
// simulate, and turn the simulated distributions into limits.
#include "engine/core.h"

#include <cmath>

#include "engine/core_internal.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/registry.h"
#include "stats/calibration.h"
#include "stats/gof.h"
#include "stats/limits.h"
#include "stats/posterior.h"
#include "stats/profile.h"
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

// A job that simulates from the fit, or not at all, has the fitted model as its
// generating distribution; its parameters are filled in by the fit.
void SettleGeneratingDistribution(const Model* model, SimulationSpec* simulation, RunFlags* flags) {
  if (flags->fromFit || flags->noRuns) {
    simulation->genShape = model->shape;
    simulation->genParamsGiven = false;
    Destroy(simulation->genValues);
    simulation->genValues = nullptr;
    simulation->nGenValues = 0;
    flags->genMode = 0;
  } else {
    flags->genMode = simulation->genValues != nullptr ? 2 : 1;
  }
  if (simulation->genParamsGiven)
    CheckParams(simulation->genShape, simulation->genParams, "error in generating parameters");
}

void DeriveFlags(const DataSet* data, const Model* model, const SimulationSpec* simulation,
                 const RunSettings* settings, RunFlags* flags) {
  const bool runs = simulation->runs > 0;
  flags->hasResponses = AnyResponses(data);
  flags->hasX = HasStimulusValues(data);
  flags->doFit = flags->genMode == 0;
  flags->fitSims = runs && settings->computeParams;
  flags->parametricGen = runs && (flags->genMode == 0 || flags->genMode == 1);
  flags->doFisher = settings->computeParams && flags->parametricGen &&
                    simulation->genShape == model->shape && flags->hasX;
}

// Without a fit, a simulation from given parameters takes them as the estimate from the
// data.
void ReportGeneratingParamsAsEstimate(const Model* model, const SimulationSpec* simulation,
                                      RunSettings* settings, const RunFlags& flags) {
  matrix* est = settings->params.est;
  if (flags.doFit || simulation->genShape != model->shape || !simulation->genParamsGiven) return;
  // The bias correction, the acceleration, the bootstrap-t terms and the cumulative
  // probabilities all measure the simulations against the estimate: without a fit, the
  // generating parameters are that estimate.
  if (!core_detail::HasOutputName(est) && !flags.doFisher) return;
  m_allocate(est);
  core_detail::FillInWalkOrder(est, simulation->genParams, 4);
}

void TagOutputPositions(const SimulationSpec* simulation, RunSettings* settings,
                        const RunFlags& flags) {
  if (flags.doFit) settings->params.est->outputArg = 1;
  if (settings->computeStats) settings->stats.est->outputArg = 2;
  if (simulation->runs > 0 && settings->computeParams) {
    settings->params.sim->outputArg = 3;
    settings->ldot->outputArg = 5;
  }
  if (simulation->runs > 0 && settings->computeStats) settings->stats.sim->outputArg = 4;
}

}  // namespace

void Core(DataSet* data, Model* model, SimulationSpec* simulation, RunSettings* settings) {
  if (simulation->runs > 0) gBugRef = simulation->randomSeed;
  CheckModel(model, false, "");

  RunFlags flags{};
  flags.noRuns = simulation->runs == 0;
  flags.fromFit = simulation->runs > 0 && simulation->genShape == model->shape &&
                  !simulation->genParamsGiven && simulation->genValues == nullptr;
  core_detail::CheckGenValues(data, simulation);
  SettleGeneratingDistribution(model, simulation, &flags);
  DeriveFlags(data, model, simulation, settings, &flags);
  core_detail::CheckJobData(data, model, simulation, flags);

  ReportGeneratingParamsAsEstimate(model, simulation, settings, flags);
  if (settings->verbose && (flags.doFit || flags.fitSims)) ReportModel(model);

  std::vector<BoundFlag> onBounds;
  if (flags.doFit) {
    core_detail::FitRealData(data, model, simulation, settings);
    if (settings->computeParams) onBounds = core_detail::FlagFittedBounds(data, model, settings);
  }
  if (!flags.doFit || !settings->computeParams) m_setsize(settings->atBound, 2, 0, 4);
  if (settings->computeParams && simulation->genParamsGiven)
    core_detail::EstimateThresholdsAndSlopes(model, simulation, settings);
  if (settings->posterior && flags.doFit && settings->computeParams)
    GridPosterior(data, model, settings, simulation->threads);
  if (settings->profile && flags.doFit && settings->computeParams)
    ProfileLimits(data, model, settings);
  double* psiGen = core_detail::DataStatistics(data, simulation, settings, flags);

  if (simulation->runs > 0) core_detail::Simulate(data, model, simulation, settings, flags);
  if (settings->verbose) FlushPrintBuffer(false);

  if (settings->computeParams && flags.genMode != 2 && simulation->genShape == model->shape) {
    FindSensParams(settings->sensParams, settings->inRegion, settings->params.sim, settings->nSens,
                   settings->sensCoverage, data, model, simulation);
  } else {
    m_setsize(settings->sensParams, 2, 0, 0);
    m_setsize(settings->inRegion, 2, 0, 0);
  }

  // Bundles without cuts have no columns and nothing to correct.
  if (flags.doFisher) {
    MatrixBundle* const bundles[] = {&settings->params, &settings->thresholds, &settings->slopes,
                                     &settings->psiThresholds, &settings->psiSlopes};
    BCATermsOfBundles(bundles, 5, settings->ldot, simulation->threads);
  }
  if (settings->nConf > 0) {
    MatrixBundle* const bundles[] = {&settings->thresholds, &settings->slopes, &settings->params,
                                     &settings->psiThresholds, &settings->psiSlopes};
    LimitsOfBundles(bundles, 5, settings->conf, settings->nConf, simulation->threads);
    if (settings->calibrationShares != nullptr) CalibratedLimitsOfBundles(settings);
    for (MatrixBundle* bundle : bundles) BootstrapTLimits(bundle, settings->conf, settings->nConf);
  }
  CPE(settings->params.cpe, settings->params.est, settings->params.sim);
  CPE(settings->stats.cpe, settings->stats.est, settings->stats.sim);
  for (const CutBundles& set : CutSetsOf(settings)) {
    CPE(set.thresholds->cpe, set.thresholds->est, set.thresholds->sim);
    CPE(set.slopes->cpe, set.slopes->est, set.slopes->sim);
  }

  TagOutputPositions(simulation, settings, flags);
  Destroy(psiGen);
  // After every other warning of the run: the last word on the fit of the data.
  core_detail::WarnOfBounds(onBounds);
}

}  // namespace kelvora
