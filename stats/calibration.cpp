/*
 * Runs the inner half of a double bootstrap and turns its shares into confidence limits.
 * BeginCalibration allocates the shares and fills the plan, CalibrateRun writes one row of shares
 * and flags per outer run, and CalibratedLimitsOfBundles sorts and reads their columns once the
 * rows are filled. EndCalibration releases the plan's estimates and the scratch data, while the
 * shares stay in the settings. The rows and the plan's estimates share one column order
 * (parameters, thresholds, slopes, psi thresholds, psi slopes), so a change to it must be made in
 * each function that computes offsets.
 */
#include "stats/calibration.h"

#include <algorithm>
#include <cmath>

#include "fit/fitdriver.h"
#include "model/shape.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/random.h"
#include "runtime/registry.h"
#include "stats/elements.h"
#include "stats/limits.h"
#include "stats/montecarlo.h"
#include "stats/progress.h"

namespace kelvora {

using namespace stats_detail;

uint32_t CalibratedQuantities(uint32_t nCuts, uint32_t nPsiCuts) {
  return 4 + 2 * nCuts + 2 * nPsiCuts;
}

void PrepareCalibration(const CalibrationPlan& plan, CalibrationData& data) {
  DuplicateDataSet(&data.inner, plan.fitData);
  // Two arrays of one double per block and four of one per quantity, laid out by
  // CalibrationShares: 6 blocks, 3 cuts and no psi cuts take 12 + 4 * 10 = 52 doubles.
  data.scratch = New<double>(2u * plan.fitData->nPoints +
                             4u * CalibratedQuantities(plan.nCuts, plan.nPsiCuts));
}

void FinishCalibration(CalibrationData& data) {
  Destroy(data.scratch);
  data.scratch = nullptr;
  DisposeDataSet(&data.inner);
}

bool BeginCalibration(Model* model, const FitContext* fit, const bool* free, const DataSet* fitData,
                      const SimulationSpec* simulation, RunSettings* settings,
                      CalibrationPlan* plan, CalibrationData* data) {
  const uint32_t runs = simulation->runs;
  if (settings->calibrate == 0 || runs == 0 || !settings->computeParams ||
      !HasStorage(settings->params.sim))
    return false;
  const uint32_t quantities = CalibratedQuantities(settings->nCuts, settings->nPsiCuts);
  // The product is formed in 64 bits so that it cannot wrap before the test. The bound also keeps
  // the 2 * runs * quantities allocated next at 2^29 or less, within 32 bits.
  if (static_cast<uint64_t>(runs) * quantities > (1ull << 28))
    VekError("CALIBRATE: %u runs with %u quantities need too much memory", runs, quantities);
  // The shares, then one flag per share: 1 where every inner estimate lay on one side.
  settings->calibrationShares = New<double>(2 * runs * quantities);
  double* estimates = New<double>(quantities);
  MatrixBundle* bundles[5] = {&settings->params, &settings->thresholds, &settings->slopes,
                              &settings->psiThresholds, &settings->psiSlopes};
  const uint32_t columns[5] = {4, settings->nCuts, settings->nCuts, settings->nPsiCuts,
                               settings->nPsiCuts};
  // q runs on across the bundles while c restarts, which gives the flat column order of a row of
  // shares. An estimate that is absent becomes NaN, and its shares then come out NaN too.
  for (uint32_t b = 0, q = 0; b < 5; b++)
    for (uint32_t c = 0; c < columns[b]; c++, q++) {
      const double* e = At(bundles[b]->est, 0, static_cast<int32_t>(c));
      estimates[q] = e != nullptr ? *e : NaN;
    }
  *plan = CalibrationPlan{model,          fit,          free,
                          fitData,        settings->calibrate,    simulation->randomSeed,
                          settings->cuts, settings->nCuts,        estimates};
  // Both must be set before PrepareCalibration, which sizes the scratch space from nPsiCuts; with
  // the default 0 the psi values would run past its end.
  plan->psiCuts = settings->psiCuts;
  plan->nPsiCuts = settings->nPsiCuts;
  plan->outerRuns = runs;
  PrepareCalibration(*plan, *data);
  return true;
}

void EndCalibration(CalibrationPlan* plan, CalibrationData* data) {
  FinishCalibration(*data);
  // The plan only reads the estimates, hence the const, but it holds the array BeginCalibration
  // allocated, and this is where it is released.
  Destroy(const_cast<double*>(plan->estimates));
  plan->estimates = nullptr;
}

void CalibrateRun(const CalibrationPlan& plan, CalibrationData& data, RunSettings* settings,
                  uint32_t run, const double* refit, bool failed) {
  const uint32_t quantities = CalibratedQuantities(plan.nCuts, plan.nPsiCuts);
  // Simulations count from 1, so run 1 fills row 0; run 0 would wrap to a huge offset.
  const size_t row = static_cast<size_t>(run - 1) * quantities;
  double* shares = settings->calibrationShares + row;
  double* censored = CensoredFlags(settings) + row;
  if (failed) {
    for (uint32_t q = 0; q < quantities; q++) shares[q] = censored[q] = NaN;
    return;
  }
  CalibrationShares(plan, data, run, refit, shares, censored);
}

namespace {

// How often the inner loop looks for an interrupt: a few microseconds per check, against
// some milliseconds of refits in between.
constexpr uint32_t kInnerRunsPerCheck = 16;

// True once the call is interrupted. The calling thread asks the progress hook itself (the
// hook is its own); helper threads see the flag the calling thread sets.
bool Interrupted(const CalibrationPlan& plan, uint32_t run) {
  // Without a flag the progress hook is not asked either, and the inner loop runs to its end.
  if (plan.interrupted == nullptr) return false;
  // Once the flag is set the hook is not asked again. Relaxed loads suffice because the flag only
  // says stop and publishes no other data.
  if (!plan.interrupted->load(std::memory_order_relaxed) &&
      !ProgressSaysGoOn(run - 1, plan.outerRuns))
    plan.interrupted->store(true);
  return plan.interrupted->load(std::memory_order_relaxed);
}

}  // namespace

// The stream depends on the job's seed and the run number alone, so a run draws the same inner
// data whichever thread takes it.
int32_t InnerSeed(int32_t seed, uint32_t run) {
  // SplitMix64 of the seed and the run: neighbouring runs get unrelated streams.
  uint64_t z = (static_cast<uint64_t>(static_cast<uint32_t>(seed)) << 32 | run) +
               0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  // The remainder is 0 to 2147483645, so the seed is 1 to 2147483646: positive, never 0, and
  // within int32_t.
  return static_cast<int32_t>(z % 2147483646ull) + 1;
}

double* CensoredFlags(RunSettings* settings) {
  // This row count must equal the runs the shares were allocated for, or the flags would be looked
  // up at the wrong place.
  const uint32_t runs = static_cast<uint32_t>(std::max(Rows(settings->params.sim), 0));
  return settings->calibrationShares +
         static_cast<size_t>(runs) * CalibratedQuantities(settings->nCuts, settings->nPsiCuts);
}

void CalibrationShares(const CalibrationPlan& plan, CalibrationData& data, uint32_t run,
                       const double* refit, double* shares, double* censored) {
  const uint32_t nCuts = plan.nCuts, nPsiCuts = plan.nPsiCuts;
  const uint32_t quantities = CalibratedQuantities(nCuts, nPsiCuts);
  Model* model = plan.model;
  const ShapeFunction shape = model->shape;
  DataSet* inner = &data.inner;
  const uint16_t blocks = inner->nPoints;

  // Consecutive slices of the scratch space, in the sizes PrepareCalibration allows for; another
  // array here needs more room there.
  double* psi = data.scratch;
  double* trials = psi + blocks;
  double* values = trials + blocks;
  double* below = values + quantities;
  double* equal = below + quantities;
  double* counted = equal + quantities;
  // psi and trials of every block under the outer run's refitted parameters.
  for (uint16_t b = 0; b < blocks; b++) {
    // Guessing and lapsing squeeze F into the range gamma to 1 - lambda: with gamma 0.5, lambda
    // 0.02 and F = 0.5, psi is 0.5 + 0.48 * 0.5 = 0.74.
    psi[b] = refit[2] + (1 - refit[2] - refit[3]) *
                            shape(0.0, plan.fitData->x[b], refit[0], refit[1], solve, F);
    // Rounds to whole trials, since the counts are floating point: a sum of 19.9999 becomes 20.
    trials[b] = std::floor(plan.fitData->nRight[b] + plan.fitData->nWrong[b] + 0.5);
  }
  double start[4] = {refit[0], refit[1], refit[2], refit[3]};
  NudgeStartFromZero(model, start);
  // In this form the fit works on translated parameters, so the start is translated once here and
  // each result is translated back before it is compared with the estimates.
  if (model->shiftSlopeForm) TranslateAB(shape, start, 1, model->logSlopes);

  RandomGenerator random(InnerSeed(plan.seed, run));
  for (uint32_t q = 0; q < quantities; q++) below[q] = equal[q] = counted[q] = 0;
  // A copy, so that pointing it at this thread's data set leaves the shared plan.fit unchanged.
  FitContext context = *plan.fit;
  context.data = inner;
  for (uint32_t k = 0; k < plan.innerRuns; k++) {
    // The check also happens at k = 0, so after an interrupt a run that is just starting does no
    // refits.
    if (k % kInnerRunsPerCheck == 0 && Interrupted(plan, run)) break;
    for (uint16_t b = 0; b < blocks; b++)
      random.DrawTrials(psi[b], trials[b], &inner->nRight[b], &inner->nWrong[b]);
    double result[4];
    if (FitCore(context, start, result, plan.free, false, nullptr) != 0) continue;
    if (model->shiftSlopeForm) TranslateAB(shape, result, 0, model->logSlopes);
    for (int i = 0; i < 4; i++) values[i] = result[i];
    for (uint32_t j = 0; j < nCuts; j++)
      ThresholdAndSlope(shape, result, plan.cuts[j], &values[4 + j], &values[4 + nCuts + j],
                        VALUE, model->logSlopes);
    double* psiValues = values + 4 + 2 * nCuts;
    for (uint32_t j = 0; j < nPsiCuts; j++)
      PsiThresholdAndSlope(shape, result, plan.psiCuts[j], &psiValues[j],
                           &psiValues[nPsiCuts + j], VALUE, model->logSlopes);
    for (uint32_t q = 0; q < quantities; q++) {
      // Comparisons with NaN are false, so a NaN value adds to none of the three counts.
      counted[q] += !std::isnan(values[q]);
      below[q] += values[q] < plan.estimates[q];
      equal[q] += values[q] == plan.estimates[q];
    }
  }
  // Continuity-corrected: a share is never 0 or 1, even when every inner estimate lies on
  // one side of the data's estimate (such a share is censored).
  for (uint32_t q = 0; q < quantities; q++) {
    const double n = counted[q];
    const bool enough =
        plan.innerRuns > 0 && 2 * n >= plan.innerRuns && !std::isnan(plan.estimates[q]);
    // With n = 199 and 20 below, the share is 20.5 / 200 = 0.1025; with all 199 below it is 199.5
    // / 200 = 0.9975, and the flag is 1.
    shares[q] = enough ? (below[q] + 0.5 * equal[q] + 0.5) / (n + 1) : NaN;
    // An inner estimate equal to the data's estimate rules out both cases. n is at least 1
    // whenever the flag is used, because enough demands it.
    const bool oneSide = below[q] == n || below[q] + equal[q] == 0;
    censored[q] = enough ? (oneSide ? 1 : 0) : NaN;
  }
}

double ReadCalibratedLevel(double p, const double* sortedShares, uint32_t k) {
  if (k == 0) return NaN;
  if (!LevelResolved(p, k)) return p < 0.5 ? sortedShares[0] : sortedShares[k - 1];
  return Quantile(p, sortedShares, k);
}

double CalibratedLimit(double level, const double* sortedValues, uint32_t m) {
  if (m == 0 || std::isnan(level)) return NaN;
  // The side follows the calibrated level, not the nominal one, so a limit can move to the other
  // extreme.
  if (!LevelResolved(level, m)) return level < 0.5 ? sortedValues[0] : sortedValues[m - 1];
  return Quantile(level, sortedValues, m);
}

void CalibratedLimits(const CalibratedBundle& out, matrix* sim, const double* shares,
                      const double* censored, uint32_t stride, uint32_t offset,
                      const double* levels, uint32_t n) {
  const int32_t runs = Rows(sim);
  // Room for at least one run keeps the allocation nonempty; the second half holds the shares.
  double* values = New<double>(2u * static_cast<uint32_t>(std::max(runs, 1)));
  double* u = values + std::max(runs, 1);
  for (int32_t c = 0; c < Columns(out.clims); c++) {
    int32_t m = 0, k = 0, oneSided = 0;
    for (int32_t r = 0; r < runs; r++) {
      const double* v = At(sim, r, c);
      // With stride 14 and offset 4, column 1 of row 2 is at 2 * 14 + 4 + 1 = 33.
      const size_t cell = static_cast<size_t>(r) * stride + offset + c;
      if (v != nullptr && !std::isnan(*v)) values[m++] = *v;
      // Values and shares are filtered separately, since a run can have a value but a NaN share; m
      // and k may therefore differ.
      if (!std::isnan(shares[cell])) u[k++] = shares[cell];
      if (censored != nullptr && censored[cell] == 1) oneSided++;
    }
    std::sort(values, values + m);
    std::sort(u, u + k);
    // A quantity that does not vary (a fixed parameter) has nothing to calibrate: its
    // limits are the percentile limits, as its BCa limits are.
    const bool varies = m > 0 && values[0] != values[m - 1];
    for (uint32_t j = 0; j < n; j++) {
      const int32_t row = static_cast<int32_t>(j);
      const double level = varies ? ReadCalibratedLevel(levels[j], u, static_cast<uint32_t>(k))
                                  : levels[j];
      if (double* cell = At(out.clims, row, c))
        *cell = varies ? CalibratedLimit(level, values, static_cast<uint32_t>(m))
                       : Quantile(level, values, static_cast<uint32_t>(m));
      if (double* cell = At(out.clevels, row, c)) *cell = level;
    }
    if (double* cell = At(out.censored, 0, c)) *cell = varies ? oneSided : 0;
  }
  Destroy(values);
}

void CalibratedLimitsOfBundles(RunSettings* settings) {
  const uint32_t nCuts = settings->nCuts, nPsiCuts = settings->nPsiCuts;
  const uint32_t stride = CalibratedQuantities(nCuts, nPsiCuts);
  const double* shares = settings->calibrationShares;
  const double* censored = CensoredFlags(settings);
  // Where each bundle's columns start in a row: 3 cuts and 2 psi cuts give 0, 4, 7, 10 and 12,
  // with a stride of 14.
  const uint32_t offsets[5] = {0, 4, 4 + nCuts, 4 + 2 * nCuts, 4 + 2 * nCuts + nPsiCuts};
  MatrixBundle* bundles[5] = {&settings->params, &settings->thresholds, &settings->slopes,
                              &settings->psiThresholds, &settings->psiSlopes};
  for (int b = 0; b < 5; b++)
    CalibratedLimits({bundles[b]->clims, bundles[b]->clevels, bundles[b]->ccensored},
                     bundles[b]->sim, shares, censored, stride, offsets[b], settings->conf,
                     settings->nConf);
}

}  // namespace kelvora
