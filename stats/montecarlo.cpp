// The parametric bootstrap: simulated data sets drawn from the generating distribution, each
// refitted, with one row per simulation in every result matrix.
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "fit/fitdriver.h"
#include "fit/objective.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/random.h"
#include "runtime/registry.h"
#include "stats/calibration.h"
#include "stats/elements.h"
#include "stats/gof.h"
#include "stats/limits.h"
#include "stats/montecarlo.h"
#include "stats/progress.h"

namespace kelvora {

using namespace stats_detail;

namespace {

// Start values for every refit: the generating parameters, carried over to the fitting
// shape when the generating shape is another one.
void StartParameters(const DataSet* fitData, const double* collatedPsi, Model* model,
                     const SimulationSpec* simulation, double* start) {
  if (simulation->genValues != nullptr) {
    if (fitData->nPoints == 0) Bug("data set must exist for \"guess\" fit to GEN_VALUES");
    FakeFit(model, start, fitData->nPoints, fitData->x, collatedPsi, nullptr, nullptr);
    return;
  }
  for (int i = 0; i < 4; i++)
    start[i] = model->params[i].free ? simulation->genParams[i] : model->params[i].value;
  if (simulation->genShape == model->shape) return;
  TranslateAB(simulation->genShape, start, 1);
  const ShapeFunction shape = model->shape;
  // The threshold and slope must also be ones the model's shape can be solved at (a Weibull
  // threshold of 0 is a legal x but no legal threshold).
  if (shape(0.0, start[0], 0.0, 0.0, is_legal, X) != 0 &&
      shape(start[1], 0.0, 0.0, 0.0, is_legal, DFDX) != 0 &&
      shape(0.0, 0.0, start[0], 0.0, is_legal, ALPHA) != 0 &&
      shape(0.0, 0.0, 0.0, start[1], is_legal, BETA) != 0) {
    TranslateAB(shape, start, 0);
  } else {
    TranslateAB(simulation->genShape, start, 0);
    FakeFit(model, start, 20, nullptr, nullptr, simulation->genShape, start);
  }
}

void FillRow(matrix* m, int32_t row, double value) {
  for (int32_t c = 0; c < Columns(m); c++)
    if (double* cell = At(m, row, c)) *cell = value;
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
  double result[4];
  std::snprintf(gErrorContext, sizeof gErrorContext, "%s",
                "failed to approximate generating distribution with the specified model:\n");
  if (settings->computeParams) StartParameters(fitData, collatedPsi, model, simulation, start);
  gErrorContext[0] = '\0';
  NudgeStartFromZero(model, start);

  if (shiftSlope) TranslateAB(shape, start, 1);
  // The simplex sizes serve the refits only; without refits the start is not defined.
  if (settings->computeParams) PsychSetSimplexSizes(fitData, shape, start, shiftSlope);
  // The fit data do not outlive this call, so the caller's context comes back at the end.
  DataSet* savedData;
  Model* savedModel;
  bool savedConverted;
  get_mlmt_info(&savedData, &savedModel, &savedConverted);
  set_mlmt_info(fitData, model, shiftSlope);

  CalibrationPlan calibrationPlan{};
  CalibrationData calibration{};
  const bool calibrate = BeginCalibration(model, free, fitData, simulation, settings,
                                          &calibrationPlan, &calibration);
  const bool bootstrapT = gDoBootstrapT && simulation->genShape == shape;
  MatrixBundle* fitted[3] = {&settings->params, &settings->thresholds, &settings->slopes};
  InitRandomSeed(simulation->randomSeed);
  simulation->currentRun = 1;
  if (gProgressHook != nullptr) gProgressHook(0, simulation->runs);
  for (; simulation->currentRun <= simulation->runs; simulation->currentRun++) {
    const int32_t row = static_cast<int32_t>(simulation->currentRun - 1);
    GenerateFakeDataSet(&sorted, sortedPsi, sortedTrials, fitData, collatedPsi, collatedTrials);

    if (HasStorage(settings->ySim) || HasStorage(settings->rSim)) {
      for (uint16_t j = 0; j < n; j++) {
        const int32_t column = static_cast<int32_t>(order[j]);
        const double r = sorted.nRight[j], w = sorted.nWrong[j];
        if (double* cell = At(settings->ySim, row, column)) *cell = r / (r + w);
        if (double* cell = At(settings->rSim, row, column)) *cell = r;
      }
    }
    if (settings->exportData != nullptr && simulation->currentRun == settings->exportRun)
      ExportDataSet(&sorted, settings->exportData, order);

    bool failed = false;
    if (At(settings->params.sim, row, 0) != nullptr) {
      failed = FitCore(start, result, free) != 0;
      if (!failed && shiftSlope) TranslateAB(shape, result, 0);
      for (int32_t i = 0; i < 4; i++) *At(settings->params.sim, row, i) = result[i];

      double* thresholds = nullptr;
      double* slopes = nullptr;
      for (uint32_t j = 0; j < settings->nCuts; j++) {
        const int32_t column = static_cast<int32_t>(j);
        thresholds = At(settings->thresholds.sim, row, column);
        slopes = At(settings->slopes.sim, row, column);
        if (failed) {
          if (thresholds != nullptr) *thresholds = NaN;
          if (slopes != nullptr) *slopes = NaN;
        } else if (thresholds != nullptr || slopes != nullptr) {
          ThresholdAndSlope(shape, result, settings->cuts[j], thresholds, slopes, VALUE);
        }
      }

      // A failed refit is recorded as a failure and nothing is derived from it: its NaN
      // parameters would be refused by the legality checks of some shapes.
      if (bootstrapT) {
        if (failed) {
          for (MatrixBundle* bundle : fitted) {
            FillRow(bundle->t1, row, NaN);
            FillRow(bundle->t2, row, NaN);
          }
        } else {
          BootstrapT(model, result, &sorted, settings, simulation->currentRun);
        }
      }
      if (calibrate)
        CalibrateRun(calibrationPlan, calibration, settings, simulation->currentRun, result,
                     failed);
      if (refitPsi != nullptr && !failed) {
        CheckParams(shape, result, "error in %s", "fitted values");
        // psi = gamma + (1 - gamma - lambda) F(x; alpha, beta) at the refitted parameters
        for (uint16_t j = 0; j < n; j++)
          refitPsi[j] = result[2] + (1.0 - result[2] - result[3]) *
                                        shape(0.0, sorted.x[j], result[0], result[1], solve, F);
      }
    }

    if (simStats && At(settings->stats.sim, row, 0) != nullptr) {
      if (failed) {
        FillRow(settings->stats.sim, row, NaN);
      } else {
        DoStats(refitPsi != nullptr ? refitPsi : sortedPsi, &sorted, order,
                At(settings->stats.sim, row, 0), At(settings->stats.sim, row, 1),
                At(settings->stats.sim, row, 2), residualScratch, indexScratch);
      }
    }

    if (At(settings->ldot, row, 0) != nullptr) {
      if (simulation->genValues != nullptr)
        Bug("MonteCarlo(): should not be calculating LDOT if gen_psi was supplied");
      // The score of the simulated data at the generating parameters.
      for (int16_t i = 0; i < 4; i++)
        *At(settings->ldot, row, i) =
            free[i]
                ? DiffLoglikelihood(simulation->genShape, simulation->genParams, i, fitData, model)
                : 0.0;
    }
    if (gProgressHook != nullptr) gProgressHook(simulation->currentRun, simulation->runs);
  }

  set_mlmt_info(savedData, savedModel, savedConverted);
  if (calibrate) EndCalibration(&calibrationPlan, &calibration);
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
