/*
 * Carries one simulated data set through to its row of each output matrix. RefitSimulation refits
 * first, because the statistics may rest on the psi that RefitParameters leaves in the thread's
 * scratch space; the score comes last and depends on neither. A matrix without a cell for the row
 * switches its step off. A failed refit does not end the bootstrap: the values derived from it
 * become NaN.
 */
#include "stats/refit.h"

#include <initializer_list>

#include "fit/fitdriver.h"
#include "fit/objective.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "stats/elements.h"
#include "stats/gof.h"
#include "stats/limits.h"

namespace kelvora {

using namespace stats_detail;

namespace {

void FillRow(matrix* m, int32_t row, double value) {
  for (int32_t c = 0; c < Columns(m); c++)
    if (double* cell = At(m, row, c)) *cell = value;
}

// The refit of simulation `row`; false when it failed.
bool RefitParameters(const RefitPlan& plan, RefitData& data, uint32_t run, int32_t row) {
  Model* model = plan.model;
  RunSettings* settings = plan.settings;
  const ShapeFunction shape = model->shape;
  double result[4];
  bool converged = false;
  const bool failed = FitCore(data.fit, plan.start, result, plan.free, false, &converged) != 0;
  if (plan.converged != nullptr) plan.converged[row] = converged;
  // Translated in place before anything is stored, so the row, the cuts, the bootstrap-t terms and
  // psi all use the same form. A failed result is stored as FitCore left it.
  if (!failed && model->shiftSlopeForm) TranslateAB(shape, result, 0, model->logSlopes);
  for (int32_t i = 0; i < 4; i++) *At(settings->params.sim, row, i) = result[i];

  for (const CutBundles& set : CutSetsOf(settings))
    for (uint32_t j = 0; j < set.n; j++) {
      const int32_t column = static_cast<int32_t>(j);
      double* threshold = At(set.thresholds->sim, row, column);
      double* slope = At(set.slopes->sim, row, column);
      if (failed) {
        if (threshold != nullptr) *threshold = NaN;
        if (slope != nullptr) *slope = NaN;
      } else if (threshold != nullptr || slope != nullptr) {
        // Either pointer may be null here, when only one of the two matrices has this cell.
        CutThresholdAndSlope(set, j, shape, result, threshold, slope, VALUE, model->logSlopes);
      }
    }

  // A failed refit is recorded as a failure and nothing is derived from it: its NaN
  // parameters would be refused by the legality checks of some shapes.
  if (plan.bootstrapT) {
    if (failed) {
      for (MatrixBundle* bundle : {&settings->params, &settings->thresholds, &settings->slopes,
                                   &settings->psiThresholds, &settings->psiSlopes}) {
        FillRow(bundle->t1, row, NaN);
        FillRow(bundle->t2, row, NaN);
      }
    } else {
      BootstrapT(model, result, data.sorted, settings, run);
    }
  }
  // Runs for failed refits too, with the flag passed on, unlike the bootstrap-t step.
  if (plan.calibration != nullptr)
    CalibrateRun(*plan.calibration, *data.calibration, settings, run, result, failed);
  // After a failure the array may still hold the psi of an earlier run; RefitSimulation writes NaN
  // statistics then and does not read it.
  if (data.refitPsi != nullptr && !failed) {
    CheckParams(shape, result, "error in %s", "fitted values");
    // psi = gamma + (1 - gamma - lambda) F(x; alpha, beta) at the refitted parameters
    for (uint16_t j = 0; j < data.sorted->nPoints; j++)
      data.refitPsi[j] = result[2] + (1.0 - result[2] - result[3]) *
                                         shape(0.0, data.sorted->x[j], result[0], result[1],
                                               solve, F);
  }
  return !failed;
}

}  // namespace

void RefitSimulation(const RefitPlan& plan, RefitData& data, uint32_t run) {
  RunSettings* settings = plan.settings;
  const SimulationSpec* simulation = plan.simulation;
  const int32_t row = static_cast<int32_t>(run - 1);

  // Stays false when there is no row for the parameters and so no refit, which lets the statistics
  // go ahead.
  bool failed = false;
  if (At(settings->params.sim, row, 0) != nullptr)
    failed = !RefitParameters(plan, data, run, row);

  if (plan.simStats && At(settings->stats.sim, row, 0) != nullptr) {
    if (failed) {
      FillRow(settings->stats.sim, row, NaN);
    } else {
      DoStats(data.refitPsi != nullptr ? data.refitPsi : plan.sortedPsi, data.sorted, plan.order,
              At(settings->stats.sim, row, 0), At(settings->stats.sim, row, 1),
              At(settings->stats.sim, row, 2), data.residualScratch, data.indexScratch);
    }
  }

  if (At(settings->ldot, row, 0) != nullptr) {
    if (simulation->genValues != nullptr)
      Bug("MonteCarlo(): should not be calculating LDOT if gen_psi was supplied");
    // The score of the simulated data at the generating parameters.
    double score[4], unused[4][4];
    DiffLoglikelihoodEntries(simulation->genShape, simulation->genParams, data.fitData,
                             plan.model, score, unused);
    // A parameter that the refits hold fixed gets score 0, whatever derivative was computed for
    // it.
    for (int16_t i = 0; i < 4; i++) *At(settings->ldot, row, i) = plan.free[i] ? score[i] : 0.0;
  }
}

void WarnOfFailedRefits(uint32_t failed, uint32_t runs) {
  // Doubling avoids the rounding of runs / 2, and 64 bits keep it from overflowing. With 10 runs,
  // 4 failures give 8 < 10 and stay silent, while 5 give 10 and warn.
  if (failed == 0 || 2 * static_cast<uint64_t>(failed) < runs) return;
  VekWarning("%u of %u simulated data sets could not be refitted: the statistics of the "
             "simulations rest on the other %u",
             failed, runs, runs - failed);
}

void WarnOfSingularRefits(uint32_t singular, uint32_t runs) {
  if (singular == 0) return;
  VekWarning("%u of %u refits have a singular or nearly singular Fisher information: their "
             "bootstrap-t terms are NaN",
             singular, runs);
}

}  // namespace kelvora
