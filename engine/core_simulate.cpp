// Step into the parametric bootstrap: progress texts, storage for the simulated results, the
// Fisher-information terms that the BCa limits and the bootstrap-t need, and the timed run.
#include <chrono>
#include <cmath>

#include "engine/core_internal.h"
#include "model/shape.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/memory_budget.h"
#include "stats/elements.h"
#include "stats/limits.h"
#include "stats/montecarlo.h"
#include "stats/refit.h"
#include "fit/objective.h"

namespace kelvora::core_detail {

namespace {

// The matrix must already have storage and at least three columns, in the order in which
// DataStatistics fills them: D, r_pd, r_kd.
void PrintStats(const char* heading, matrix* est) {
  mexPrintf("%s:\n    D = %lg,  r_pd = %lg, r_kd = %lg\n", heading, *FirstRowElement(est, 0),
            *FirstRowElement(est, 1), *FirstRowElement(est, 2));
}

void AnnounceSimulations(const SimulationSpec* simulation, const RunSettings* settings,
                         const RunFlags& flags) {
  const int runs = static_cast<int>(simulation->runs);
  if (flags.genMode == 0) {
    mexPrintf("running %d simulations using fitted parameters\n", runs);
  } else if (flags.genMode == 1) {
    const double* p = simulation->genParams;
    mexPrintf("running %d simulations using %s(x; {%lg, %lg, %lg, %lg})\n", runs,
              FunctionName(simulation->genShape), p[0], p[1], p[2], p[3]);
  } else {
    mexPrintf("running %d simulations using user-supplied generating values\n", runs);
  }
  // The statistics of the data are computed before Simulate is called; a null data pointer here
  // means that they were not wanted or that there were no responses.
  if (settings->stats.est->data != nullptr) {
    PrintStats("Stats for generating distribution", settings->stats.est);
    if (!settings->refit)
      mexPrintf("NB: simulated stats will use generating distribution (psi_gen) rather\n"
                "than re-fitted parameters (theta*). Degrees of freedom of the process\n"
                "used to obtain psi_gen are therefore not taken into account.\n");
  }
  mexPrintf("random seed: %d", static_cast<int>(simulation->randomSeed));
  FlushPrintBuffer(false);
}

// In doubles, as the element count of a matrix this size would not fit 32 bits.
double Bytes(const matrix* m) {
  // A missing matrix costs nothing, and neither does one with a zero dimension, since the product
  // is then 0. A 10000 x 4 matrix whose other dimensions are 1 has 40000 elements and so takes
  // 320000 bytes.
  if (m == nullptr) return 0.0;
  double elements = 1.0;
  for (int d = 0; d < kMaxDims; d++) elements *= m->size[d];
  return 8.0 * elements;
}

// The simulated results Simulate allocates (runs rows each), twice over: they are copied
// once more on their way to the host, and the limits work on sorted copies of columns.
double SimulationBytes(const RunSettings* settings, const RunFlags& flags) {
  // Only the declared sizes are read, so the estimate can be made before any of these matrices has
  // storage. The conditions mirror the allocations in Simulate: a result added there has to be
  // added here as well, or the check will come out too low. If the parameters' 10000 x 4 matrix
  // were the only result, the sum of 320000 bytes would be returned as 640000.
  double bytes = 0;
  if (HasOutputName(settings->ySim)) bytes += Bytes(settings->ySim);
  if (HasOutputName(settings->rSim)) bytes += Bytes(settings->rSim);
  if (settings->computeStats) bytes += Bytes(settings->stats.sim);
  if (settings->computeParams) {
    const MatrixBundle* bundles[] = {&settings->params, &settings->thresholds, &settings->slopes,
                                     &settings->psiThresholds, &settings->psiSlopes};
    // Bundles without cuts have no columns, so they add 0 and need no test of their own.
    for (const MatrixBundle* b : bundles) bytes += Bytes(b->sim) + Bytes(b->t1) + Bytes(b->t2);
    if (flags.doFisher) bytes += Bytes(settings->ldot) + Bytes(settings->inRegion);
  }
  return 2.0 * bytes;
}

void CheckMemoryForSimulations(const SimulationSpec* simulation, const RunSettings* settings,
                               const RunFlags& flags) {
  // Both figures are in bytes; the message divides by 1e6, so its MB are decimal. Needing exactly
  // what is available still passes.
  const double needed = SimulationBytes(settings, flags);
  const double available = AvailableMemoryBytes();
  if (needed > available)
    VekError("%u simulations need about %.0lf MB of memory for their results, but only %.0lf MB "
             "are available: reduce RUNS or the simulated results written",
             simulation->runs, needed / 1e6, available / 1e6);
}

}  // namespace

// The memory check comes first so that a job that is too large stops before anything is allocated
// or announced. Storage for the wanted results then has to be in place before MonteCarlo runs, and
// the counts of bad refits can be taken only after it.
void Simulate(DataSet* data, Model* model, SimulationSpec* simulation, RunSettings* settings,
              const RunFlags& flags) {
  CheckMemoryForSimulations(simulation, settings, flags);
  if (settings->verbose) AnnounceSimulations(simulation, settings, flags);

  // The simulated responses are runs x blocks: kept only when the user asked for them.
  if (HasOutputName(settings->ySim)) m_allocate(settings->ySim);
  if (HasOutputName(settings->rSim)) m_allocate(settings->rSim);
  if (settings->computeStats) m_allocate(settings->stats.sim);

  if (settings->computeParams) {
    AllocateMatrixBundle(&settings->params, flags.doFisher);
    // The parameters always have columns, but a cut set may be empty, and such a set is left
    // without storage.
    for (const CutBundles& set : CutSetsOf(settings))
      if (set.n > 0) {
        AllocateMatrixBundle(set.thresholds, flags.doFisher);
        AllocateMatrixBundle(set.slopes, flags.doFisher);
      }
    // doFisher implies generating from parameters with the fitted shape, and by now those
    // parameters are complete, whether they were given or came from the fit.
    if (flags.doFisher) PrepareFisherTerms(data, model, simulation, settings);
  }

  // Elapsed time, not processor time: the refits may run on several threads.
  const auto start = std::chrono::steady_clock::now();
  MonteCarlo(data, model, simulation, settings);
  if (settings->verbose)
    mexPrintf("%.2lg seconds.\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  // Without computeParams the bundles above were not allocated, so there are no refit rows to
  // count.
  if (settings->computeParams) {
    ReportFailedRefits(simulation->runs, settings->params.sim, settings->failedRefits,
                       settings->verbose);
    ReportUnconvergedRefits(simulation->runs, settings->unconverged, settings->unconvergedRefits,
                            settings->verbose);
    if (flags.doFisher && settings->doBootstrapT)
      ReportSingularRefits(simulation->runs, settings->params.sim, settings->params.t1);
  }
}

// The count is of rows, not of elements: a refit with NaN in three columns of t1 adds one. The
// loop follows the rows of t1, so an empty t1 gives 0.
uint32_t ReportSingularRefits(uint32_t runs, matrix* paramsSim, matrix* t1) {
  using stats_detail::At;
  uint32_t singular = 0;
  for (int32_t row = 0; row < stats_detail::Rows(t1); row++) {
    const double* alpha = At(paramsSim, row, 0);
    // Without this test a failed refit could be counted twice, here through its NaN terms and
    // again in ReportFailedRefits.
    if (alpha == nullptr || std::isnan(*alpha)) continue;  // a failed refit is counted apart
    bool nan = false;
    for (int32_t c = 0; c < stats_detail::Columns(t1); c++) {
      const double* t = At(t1, row, c);
      nan = nan || (t != nullptr && std::isnan(*t));
    }
    singular += nan;
  }
  // This is called for a count of 0 too, unlike the warning of failed refits, which is reached
  // only when there are some.
  WarnOfSingularRefits(singular, runs);
  return singular;
}

void ReportUnconvergedRefits(uint32_t runs, uint32_t unconverged, matrix* result, bool verbose) {
  // The count is stored even when it is 0, so a requested result gets a value in a run without
  // trouble; only the message depends on there being any.
  if (result != nullptr && m_mass(result) > 0) {
    m_allocate(result);
    *result->data = unconverged;
  }
  if (unconverged > 0 && verbose)
    mexPrintf("%u of %u refits stopped short of the maximum: the polish found no ascent\n",
              unconverged, runs);
}

uint32_t ReportFailedRefits(uint32_t runs, matrix* paramsSim, matrix* result, bool verbose) {
  uint32_t failed = 0;
  for (int32_t row = 0; row < stats_detail::Rows(paramsSim); row++) {
    const double* alpha = stats_detail::At(paramsSim, row, 0);
    // One column is enough to judge the row, because a failed refit leaves all four parameters
    // NaN.
    if (alpha != nullptr && std::isnan(*alpha)) failed++;
  }
  // This has to stay ahead of the early return below, or a run without failures would leave the
  // requested count unwritten.
  if (result != nullptr && m_mass(result) > 0) {
    m_allocate(result);
    *result->data = failed;
  }
  if (failed == 0) return 0;
  // With 2000 runs and 30 failures the text gives 30, 2000 and 1970. The subtraction cannot wrap,
  // as paramsSim has one row per run.
  if (verbose)
    mexPrintf("%u of %u refits failed: the statistics of the simulations count the other %u\n",
              failed, runs, runs - failed);
  WarnOfFailedRefits(failed, runs);
  return failed;
}

}  // namespace kelvora::core_detail
