// Calibrated percentile limits by the double bootstrap: every outer simulation r is itself
// bootstrapped from its refitted parameters, and the share u_r of its inner estimates at or
// below the data's estimate says how far the percentile levels are off. The calibrated
// level for a nominal level p is the p-quantile of the u_r; the calibrated limit is the
// percentile of the outer simulations at that level.
#pragma once

#include <cstdint>

#include "fit/fit_context.h"
#include "records/dataset.h"
#include "records/records.h"
#include "matrix/matrix.h"
#include "model/model.h"

namespace kelvora {

// What every inner bootstrap of one job shares; read-only while simulations run.
struct CalibrationPlan {
  Model* model;
  const FitContext* fit;    // the inner refits' model, form and simplex sizes
  const bool* free;
  const DataSet* fitData;   // the blocks (stimulus values and trials) every refit sees
  uint32_t innerRuns;       // R2
  int32_t seed;             // the job's seed: inner streams derive from it and the run
  const double* cuts;
  uint32_t nCuts;
  const double* estimates;  // the data's alpha, beta, gamma, lambda, thresholds, slopes
};

// One thread's data set for the inner draws, and its scratch space: psi and trials of
// every block, one inner refit's quantities, and the counts at or below the estimates.
struct CalibrationData {
  DataSet inner;
  double* scratch;
};

void PrepareCalibration(const CalibrationPlan& plan, CalibrationData& data);
void FinishCalibration(CalibrationData& data);

// Sets up the double bootstrap of a job that asks for one (#calibrate with simulations and
// refitted parameters): the shares' storage in the settings, the data's estimates in the
// plan, and the calling thread's data. False, with nothing set up, for any other job.
bool BeginCalibration(Model* model, const FitContext* fit, const bool* free, const DataSet* fitData,
                      const SimulationSpec* simulation, RunSettings* settings,
                      CalibrationPlan* plan, CalibrationData* data);
void EndCalibration(CalibrationPlan* plan, CalibrationData* data);
// The row of shares of simulation `run` after its refit; NaN when the refit failed.
void CalibrateRun(const CalibrationPlan& plan, CalibrationData& data, RunSettings* settings,
                  uint32_t run, const double* refit, bool failed);

// The seed of the inner stream of outer simulation `run`.
int32_t InnerSeed(int32_t seed, uint32_t run);

// u_r of outer simulation `run` for each of the 4 + 2 nCuts quantities, from `innerRuns`
// data sets drawn from `refit` (the run's refitted parameters) and refitted. A failed inner
// refit is left out; with fewer than half of them left, every share is NaN. The generator
// state of the calling thread is restored afterwards.
void CalibrationShares(const CalibrationPlan& plan, CalibrationData& data, uint32_t run,
                       const double* refit, double* shares);

// Calibrated limits of one bundle at the n nominal levels: clims (n x K) from the outer
// simulations `sim` (R x K) and their shares, column c of run r at
// shares[r * stride + offset + c].
void CalibratedLimits(matrix* clims, matrix* sim, const double* shares, uint32_t stride,
                      uint32_t offset, const double* levels, uint32_t n);

// The calibrated limits of the parameters, thresholds and slopes from the job's shares.
void CalibratedLimitsOfBundles(RunSettings* settings);

}  // namespace kelvora
