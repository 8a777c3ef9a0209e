#include "stats/calibration.h"

#include <algorithm>
#include <cmath>

#include "fit/fitdriver.h"
#include "fit/objective.h"
#include "model/shape.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/random.h"
#include "runtime/registry.h"
#include "stats/elements.h"
#include "stats/limits.h"
#include "stats/montecarlo.h"

namespace kelvora {

using namespace stats_detail;

void PrepareCalibration(const CalibrationPlan& plan, CalibrationData& data) {
  DuplicateDataSet(&data.inner, plan.fitData);
  data.scratch = New<double>(2u * plan.fitData->nPoints + 2u * (4 + 2 * plan.nCuts));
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
  const uint32_t quantities = 4 + 2 * settings->nCuts;
  if (static_cast<uint64_t>(runs) * quantities > (1ull << 28))
    VekError("CALIBRATE: %u runs with %u quantities need too much memory", runs, quantities);
  settings->calibrationShares = New<double>(runs * quantities);
  double* estimates = New<double>(quantities);
  MatrixBundle* bundles[3] = {&settings->params, &settings->thresholds, &settings->slopes};
  const uint32_t columns[3] = {4, settings->nCuts, settings->nCuts};
  for (uint32_t b = 0, q = 0; b < 3; b++)
    for (uint32_t c = 0; c < columns[b]; c++, q++) {
      const double* e = At(bundles[b]->est, 0, static_cast<int32_t>(c));
      estimates[q] = e != nullptr ? *e : NaN;
    }
  *plan = CalibrationPlan{model,          fit,          free,
                          fitData,        settings->calibrate,    simulation->randomSeed,
                          settings->cuts, settings->nCuts,        estimates};
  PrepareCalibration(*plan, *data);
  return true;
}

void EndCalibration(CalibrationPlan* plan, CalibrationData* data) {
  FinishCalibration(*data);
  Destroy(const_cast<double*>(plan->estimates));
  plan->estimates = nullptr;
}

void CalibrateRun(const CalibrationPlan& plan, CalibrationData& data, RunSettings* settings,
                  uint32_t run, const double* refit, bool failed) {
  const uint32_t quantities = 4 + 2 * plan.nCuts;
  double* shares = settings->calibrationShares + static_cast<size_t>(run - 1) * quantities;
  if (failed) {
    for (uint32_t q = 0; q < quantities; q++) shares[q] = NaN;
    return;
  }
  CalibrationShares(plan, data, run, refit, shares);
}

int32_t InnerSeed(int32_t seed, uint32_t run) {
  // SplitMix64 of the seed and the run: neighbouring runs get unrelated streams.
  uint64_t z = (static_cast<uint64_t>(static_cast<uint32_t>(seed)) << 32 | run) +
               0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  return static_cast<int32_t>(z % 2147483646ull) + 1;
}

void CalibrationShares(const CalibrationPlan& plan, CalibrationData& data, uint32_t run,
                       const double* refit, double* shares) {
  const uint32_t quantities = 4 + 2 * plan.nCuts;
  Model* model = plan.model;
  const ShapeFunction shape = model->shape;
  DataSet* inner = &data.inner;
  const uint16_t blocks = inner->nPoints;

  double* psi = data.scratch;
  double* trials = psi + blocks;
  double* values = trials + blocks;
  double* atOrBelow = values + quantities;
  // psi and trials of every block under the outer run's refitted parameters.
  for (uint16_t b = 0; b < blocks; b++) {
    psi[b] = refit[2] + (1 - refit[2] - refit[3]) *
                            shape(0.0, plan.fitData->x[b], refit[0], refit[1], solve, F);
    trials[b] = std::floor(plan.fitData->nRight[b] + plan.fitData->nWrong[b] + 0.5);
  }
  double start[4] = {refit[0], refit[1], refit[2], refit[3]};
  NudgeStartFromZero(model, start);
  if (model->shiftSlopeForm) TranslateAB(shape, start, 1);

  const RandomState outer = SaveRandomState();
  InitRandomSeed(InnerSeed(plan.seed, run));
  for (uint32_t q = 0; q < quantities; q++) atOrBelow[q] = 0;
  uint32_t refitted = 0;
  FitContext context = *plan.fit;
  context.data = inner;
  for (uint32_t k = 0; k < plan.innerRuns; k++) {
    for (uint16_t b = 0; b < blocks; b++)
      DrawTrials(psi[b], trials[b], &inner->nRight[b], &inner->nWrong[b]);
    double result[4];
    if (FitCore(context, start, result, plan.free, false, nullptr) != 0) continue;
    if (model->shiftSlopeForm) TranslateAB(shape, result, 0);
    refitted++;
    for (int i = 0; i < 4; i++) values[i] = result[i];
    for (uint32_t j = 0; j < plan.nCuts; j++)
      ThresholdAndSlope(shape, result, plan.cuts[j], &values[4 + j],
                        &values[4 + plan.nCuts + j], VALUE);
    for (uint32_t q = 0; q < quantities; q++)
      if (values[q] <= plan.estimates[q]) atOrBelow[q]++;
  }
  RestoreRandomState(outer);
  const bool enough = plan.innerRuns > 0 && 2 * refitted >= plan.innerRuns;
  for (uint32_t q = 0; q < quantities; q++)
    shares[q] = enough ? atOrBelow[q] / refitted : NaN;
}

void CalibratedLimits(matrix* clims, matrix* sim, const double* shares, uint32_t stride,
                      uint32_t offset, const double* levels, uint32_t n) {
  const int32_t runs = Rows(sim);
  double* values = New<double>(2u * static_cast<uint32_t>(std::max(runs, 1)));
  double* u = values + std::max(runs, 1);
  for (int32_t c = 0; c < Columns(clims); c++) {
    int32_t m = 0, k = 0;
    for (int32_t r = 0; r < runs; r++) {
      const double* v = At(sim, r, c);
      const double s = shares[static_cast<size_t>(r) * stride + offset + c];
      if (v != nullptr && !std::isnan(*v)) values[m++] = *v;
      if (!std::isnan(s)) u[k++] = s;
    }
    std::sort(values, values + m);
    std::sort(u, u + k);
    // A quantity that does not vary (a fixed parameter) has nothing to calibrate: its
    // limits are the percentile limits, as its BCa limits are.
    const bool varies = m > 0 && values[0] != values[m - 1];
    for (uint32_t j = 0; j < n; j++) {
      const double level =
          varies ? Quantile(levels[j], u, static_cast<uint32_t>(k)) : levels[j];
      double* cell = At(clims, static_cast<int32_t>(j), c);
      if (cell != nullptr)
        *cell = std::isnan(level) ? NaN : Quantile(level, values, static_cast<uint32_t>(m));
    }
  }
  Destroy(values);
}

void CalibratedLimitsOfBundles(RunSettings* settings) {
  const uint32_t nCuts = settings->nCuts;
  const uint32_t stride = 4 + 2 * nCuts;
  const double* shares = settings->calibrationShares;
  CalibratedLimits(settings->params.clims, settings->params.sim, shares, stride, 0,
                   settings->conf, settings->nConf);
  CalibratedLimits(settings->thresholds.clims, settings->thresholds.sim, shares, stride, 4,
                   settings->conf, settings->nConf);
  CalibratedLimits(settings->slopes.clims, settings->slopes.sim, shares, stride, 4 + nCuts,
                   settings->conf, settings->nConf);
}

}  // namespace kelvora
