// Calibrated percentile limits by the double bootstrap: every outer simulation r is itself
// bootstrapped from its refitted parameters, and the continuity-corrected share u_r of its
// inner estimates below the data's estimate says how far the percentile levels are off. The
// calibrated level for a nominal level p is the p-quantile of the u_r; the calibrated limit is
// the percentile of the outer simulations at that level, or the extreme simulation (a
// one-sided limit) where the level lies beyond what the runs resolve.
#pragma once

#include <atomic>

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
  const double* estimates;  // the data's alpha, beta, gamma, lambda, thresholds, slopes, and
                            // the thresholds and slopes on psi
  const double* psiCuts = nullptr;
  uint32_t nPsiCuts = 0;
  uint32_t outerRuns = 0;   // the job's runs, for the progress hook
  // Set once the call is interrupted: every inner loop ends at its next check, so that an
  // interrupt need not wait for a whole double bootstrap (runs x R2 refits).
  std::atomic<bool>* interrupted = nullptr;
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
// The row of shares of simulation `run` after its refit; NaN when the refit failed. On the
// calling thread the progress hook is asked every few inner runs; once it says stop (or
// *plan.interrupted is set) the inner runs end, and the caller raises the interrupt.
void CalibrateRun(const CalibrationPlan& plan, CalibrationData& data, RunSettings* settings,
                  uint32_t run, const double* refit, bool failed);

// The seed of the inner stream of outer simulation `run`.
int32_t InnerSeed(int32_t seed, uint32_t run);

// The quantities that are calibrated: 4 parameters, then the thresholds and slopes at the
// cuts on F, then those on psi.
uint32_t CalibratedQuantities(uint32_t nCuts, uint32_t nPsiCuts);

// u_r = (#{below} + #{equal} / 2 + 1/2) / (n + 1) of outer simulation `run` for each of the
// CalibratedQuantities, from `innerRuns` data sets drawn from `refit` (the run's refitted
// parameters) and refitted, n of them giving the quantity a value; `censored` is 1 where all n
// inner estimates lie strictly on one side of the data's estimate, else 0. A failed inner
// refit (or a level of psi it never reaches) is left out; with fewer than half of the inner
// runs left, or without the data's estimate, the share and flag are NaN. The inner data sets
// come from a generator of their own, seeded by InnerSeed.
void CalibrationShares(const CalibrationPlan& plan, CalibrationData& data, uint32_t run,
                       const double* refit, double* shares, double* censored);

// The censored flags of the job's shares: runs x CalibratedQuantities, after the shares.
double* CensoredFlags(RunSettings* settings);

// The p-quantile of k sorted shares, or the extreme share where p lies beyond what k
// resolve; NaN without shares.
double ReadCalibratedLevel(double p, const double* sortedShares, uint32_t k);
// The percentile of m sorted values at a calibrated level, or the extreme value (the limit
// is one-sided) where the level lies beyond what m resolve; NaN without values or level.
double CalibratedLimit(double level, const double* sortedValues, uint32_t m);

// What CalibratedLimits writes of one bundle (any member may be null).
struct CalibratedBundle {
  matrix* clims;     // n x K calibrated limits
  matrix* clevels;   // n x K the calibrated levels they were read at
  matrix* censored;  // 1 x K runs whose share is censored
};

// Calibrated limits of one bundle at the n nominal levels from the outer simulations `sim`
// (R x K) and their shares, column c of run r at shares[r * stride + offset + c] (and its
// flag at the same place of `censored`, which may be null).
void CalibratedLimits(const CalibratedBundle& out, matrix* sim, const double* shares,
                      const double* censored, uint32_t stride, uint32_t offset,
                      const double* levels, uint32_t n);

// The calibrated limits of the parameters, thresholds and slopes from the job's shares.
void CalibratedLimitsOfBundles(RunSettings* settings);

}  // namespace kelvora
