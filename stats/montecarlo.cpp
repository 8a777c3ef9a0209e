// The parametric bootstrap: simulated data sets drawn from the generating distribution, each
// refitted, with one row per simulation in every result matrix.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "fit/fitdriver.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/random.h"
#include "runtime/registry.h"
#include "runtime/worker.h"
#include "stats/calibration.h"
#include "stats/elements.h"
#include "stats/gof.h"
#include "stats/limits.h"
#include "stats/montecarlo.h"
#include "stats/progress.h"
#include "stats/simulation_loop.h"

namespace kelvora {

using namespace stats_detail;

namespace {

// What the errors of approximating the generating distribution begin with.
constexpr char kApproximationContext[] =
    "failed to approximate generating distribution with the specified model:\n";

// Start values for every refit: the generating parameters, carried over to the fitting
// shape when the generating shape is another one.
void StartParameters(const DataSet* fitData, const double* collatedPsi, Model* model,
                     const SimulationSpec* simulation, double* start) {
  if (simulation->genValues != nullptr) {
    if (fitData->nPoints == 0) Bug("data set must exist for \"guess\" fit to GEN_VALUES");
    FakeFit(model, start, fitData->nPoints, fitData->x, collatedPsi, nullptr, nullptr,
            kApproximationContext);
    return;
  }
  for (int i = 0; i < 4; i++)
    start[i] = model->params[i].free ? simulation->genParams[i] : model->params[i].value;
  if (simulation->genShape == model->shape) return;
  TranslateAB(simulation->genShape, start, 1, model->logSlopes);
  const ShapeFunction shape = model->shape;
  // The threshold and slope must also be ones the model's shape can be solved at (a Weibull
  // threshold of 0 is a legal x but no legal threshold).
  if (shape(0.0, start[0], 0.0, 0.0, is_legal, X) != 0 &&
      shape(start[1], 0.0, 0.0, 0.0, is_legal, DFDX) != 0 &&
      shape(0.0, 0.0, start[0], 0.0, is_legal, ALPHA) != 0 &&
      shape(0.0, 0.0, 0.0, start[1], is_legal, BETA) != 0) {
    TranslateAB(shape, start, 0, model->logSlopes);
  } else {
    TranslateAB(simulation->genShape, start, 0, model->logSlopes);
    FakeFit(model, start, 20, nullptr, nullptr, simulation->genShape, start,
            kApproximationContext);
  }
}

}  // namespace

// A guess or lapse rate of 0 is at the edge of the search: start it at 0.01 unless a prior
// forbids that value.
void NudgeStartFromZero(Model* model, double* start) {
  for (int index : {3, 2}) {
    ModelParam& param = model->params[index];
    if (!param.free || !(start[index] < 0.01)) continue;
    Prior& prior = param.prior;
    if (prior.fn != nullptr && !(prior.fn(evaluate, prior.args, 0.01, 0) > 0)) continue;
    start[index] = 0.01;
  }
}

void MonteCarlo(DataSet* data, Model* model, SimulationSpec* simulation, RunSettings* settings) {
  const uint16_t n = data->nPoints;
  const uint16_t scratchSize = n > 0 ? n : 1;
  const ShapeFunction shape = model->shape;
  const bool shiftSlope = model->shiftSlopeForm;

  bool free[4];
  for (int i = 0; i < 4; i++) free[i] = model->params[i].free;
  double* order = New<double>(scratchSize);
  for (uint16_t i = 0; i < n; i++) order[i] = i;

  // The sorted copy keeps in `order` the row where the user had each block.
  DataSet sorted{};
  DuplicateDataSet(&sorted, data);
  double* genValues = nullptr;
  if (simulation->genValues != nullptr) {
    genValues = New<double>(scratchSize);
    CopyVals(genValues, simulation->genValues, n, sizeof(double));
  }
  if (n > 0) {
    if (std::isnan(sorted.x[0]) && genValues != nullptr)
      SortDoubles(4, n, genValues, sorted.nRight, sorted.nWrong, order);
    else if (genValues != nullptr)
      SortDoubles(5, n, sorted.x, sorted.nRight, sorted.nWrong, order, genValues);
    else
      SortDoubles(4, n, sorted.x, sorted.nRight, sorted.nWrong, order);
  }

  double *sortedPsi, *sortedTrials, *collatedPsi, *collatedTrials;
  MonteCarloGenerators(&sorted, simulation->genShape, simulation->genParams, genValues, &sortedPsi,
                       &sortedTrials);
  // Merged generating values are the trial-weighted means over each merged block.
  DataSet collated{};
  CollateData(&collated, &sorted, genValues);
  MonteCarloGenerators(&collated, simulation->genShape, simulation->genParams, genValues,
                       &collatedPsi, &collatedTrials);
  Destroy(genValues);
  DataSet* fitData = collated.nPoints < sorted.nPoints ? &collated : &sorted;

  double* refitPsi = nullptr;
  double* residualScratch = nullptr;
  double* indexScratch = nullptr;
  const bool simStats = Rows(settings->stats.sim) > 0 && HasStorage(settings->stats.sim);
  if (simStats) {
    if (settings->refit) refitPsi = New<double>(scratchSize);
    residualScratch = New<double>(scratchSize);
    indexScratch = New<double>(scratchSize);
  }

  double start[4] = {NaN, NaN, NaN, NaN};
  if (settings->computeParams) StartParameters(fitData, collatedPsi, model, simulation, start);
  NudgeStartFromZero(model, start);

  if (shiftSlope) TranslateAB(shape, start, 1, model->logSlopes);
  FitContext refit{fitData, model, shiftSlope};
  // The simplex sizes serve the refits only; without refits the start is not defined.
  if (settings->computeParams) PsychSetSimplexSizes(refit, start);

  // With #calibrate every refit is bootstrapped in its turn (the double bootstrap).
  CalibrationPlan calibrationPlan{};
  CalibrationData calibration{};
  const bool calibrate = BeginCalibration(model, &refit, free, fitData, simulation, settings,
                                          &calibrationPlan, &calibration);
  std::atomic<bool> interrupted{false};
  calibrationPlan.interrupted = &interrupted;
  uint8_t* converged =
      settings->computeParams && simulation->runs > 0 ? New<uint8_t>(simulation->runs) : nullptr;
  const RefitPlan plan{model,     &refit,    simulation, settings, start, free, sortedPsi,
                       order,     settings->doBootstrapT && simulation->genShape == shape, simStats,
                       calibrate ? &calibrationPlan : nullptr, converged};
  RandomGenerator random(simulation->randomSeed);
  SimulationDraw draw{&random,   &sorted,        sortedPsi, sortedTrials,
                      fitData,   collatedPsi,    collatedTrials, order};
  RefitData mine{&sorted,         fitData,      refit,
                 refitPsi,        residualScratch, indexScratch,
                 calibrate ? &calibration : nullptr};
  ReportProgress(0, simulation->runs);
  const unsigned threads = ThreadsFor(simulation->threads, simulation->runs);
  if (threads <= 1)
    SimulateOnThisThread(plan, draw, mine, simulation, settings);
  else
    SimulateInParallel(plan, draw, threads, simulation, settings);
  simulation->currentRun = simulation->runs + 1;  // where the count of runs stops

  if (calibrate) EndCalibration(&calibrationPlan, &calibration);
  settings->unconverged = 0;
  for (uint32_t run = 0; converged != nullptr && run < simulation->runs; run++) {
    const double* alpha = At(settings->params.sim, static_cast<int32_t>(run), 0);
    if (!converged[run] && alpha != nullptr && !std::isnan(*alpha)) settings->unconverged++;
  }
  Destroy(converged);
  Destroy(indexScratch);
  Destroy(residualScratch);
  Destroy(refitPsi);
  Destroy(collatedTrials);
  Destroy(collatedPsi);
  Destroy(sortedTrials);
  Destroy(sortedPsi);
  DisposeDataSet(&collated);
  DisposeDataSet(&sorted);
  Destroy(order);
}

}  // namespace kelvora
