// What the run driver computes from the real data: the fit, thresholds and slopes at the
// cuts, and the goodness of fit under the generating distribution.
#include <cmath>

#include "engine/core_internal.h"
#include "fit/fitdriver.h"
#include "model/shape.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/registry.h"
#include "stats/elements.h"
#include "stats/gof.h"

namespace kelvora::core_detail {

// Besides filling params.est, this copies the fitted parameters into the simulation record and
// sets genParamsGiven. EstimateThresholdsAndSlopes, DataStatistics and the simulations read them
// from there, so in a job with a fit this has to run before them.
void FitRealData(DataSet* data, Model* model, SimulationSpec* simulation, RunSettings* settings) {
  matrix* est = settings->params.est;
  // The fit needs somewhere to put its result even when the parameters are not reported. It
  // goes to output position 1 all the same, so it gets that position's usual 1 x 4 shape.
  if (m_mass(est) == 0) {
    m_setsize(est, 2, 1, 4);
    m_asetsteps(est, nullptr);
  }
  m_allocate(est);
  if (est->data == nullptr) Bug("Core(): failed to allocate matrix for estimated parameters");
  bool converged = false;
  FitPsychometricFunction(data, model, est->data,
                          {.verbose = settings->verbose, .converged = &converged});
  if (m_mass(settings->converged) > 0) *m_allocate(settings->converged)->data = converged;
  // A NaN in the first fitted parameter marks a failed fit, which is left to the error below
  // instead of being reported as one that merely stopped short.
  if (!converged && !std::isnan(model->params[0].fitted))
    VekWarning("the fit of the data stopped short of the maximum of the posterior: the polish "
               "after the search found no ascent before its stopping rule was met");

  // Parameters that are already marked as given are not overwritten by the fit.
  // SettleGeneratingDistribution clears the mark for jobs that generate from the fit, so those go
  // on to the copy below.
  if (simulation->genParamsGiven) return;
  if (simulation->genShape != model->shape)
    Bug("Core(): generating shape has been specified separately but parameters were not supplied");
  // The mark is set only after all four values have been found not to be NaN, so genParamsGiven
  // stands for a complete set.
  for (int i = 0; i < 4; i++) {
    const double fitted = model->params[i].fitted;
    if (std::isnan(fitted)) VekError("initial fit failed to converge");
    simulation->genParams[i] = fitted;
  }
  simulation->genParamsGiven = true;
}

void EstimateThresholdsAndSlopes(const Model* model, const SimulationSpec* simulation,
                                 RunSettings* settings) {
  for (const CutBundles& set : CutSetsOf(settings)) {
    // A set without cuts gets no storage, and its estimates stay empty.
    if (set.n == 0) continue;
    matrix* thresholds = m_allocate(set.thresholds->est);
    if (thresholds == nullptr || thresholds->data == nullptr)
      Bug("Core(): failed to allocate matrix for estimated thresholds");
    matrix* slopes = m_allocate(set.slopes->est);
    if (slopes == nullptr || slopes->data == nullptr)
      Bug("Core(): failed to allocate matrix for estimated slopes");
    for (uint32_t i = 0; i < set.n; i++) {
      const int32_t column = static_cast<int32_t>(i);
      // Cut i fills column i of both rows. The shape and parameters are the generating ones, which
      // after a fit are the fitted model's own.
      CutThresholdAndSlope(set, i, simulation->genShape, simulation->genParams,
                           FirstRowElement(thresholds, column), FirstRowElement(slopes, column),
                           VALUE, model->logSlopes);
    }
  }
}

namespace {

// Each block's x, trials, fitted psi and deviance residual, for a figure of the fit.
void WriteResiduals(const double* psi, const DataSet* data, matrix* out) {
  // The figure's data is optional: without an output name, or with a matrix of no elements, the
  // residuals are not even computed.
  if (!HasOutputName(out) || m_mass(out) == 0) return;
  m_allocate(out);
  const uint16_t n = data->nPoints;
  // The returned array belongs to this function, which frees it once the last row is copied.
  double* residuals = DevianceResiduals(nullptr, psi, data, nullptr);
  for (uint16_t i = 0; i < n; i++) {
    const double values[4] = {data->x[i], data->nRight[i] + data->nWrong[i], psi[i],
                              residuals[i]};
    for (int32_t c = 0; c < 4; c++) *stats_detail::At(out, i, c) = values[c];
  }
  Destroy(residuals);
}

}  // namespace

// The null return is a normal outcome, for jobs without statistics or without responses; Core
// hands the result to Destroy either way.
double* DataStatistics(const DataSet* data, const SimulationSpec* simulation, RunSettings* settings,
                       const RunFlags& flags) {
  if (!settings->computeStats || !flags.hasResponses) return nullptr;
  const uint16_t n = data->nPoints;
  double* psiGen = New<double>(n);
  // The values are copied, not shared, because the caller frees the returned block while genValues
  // stays with the simulation record until CleanUp.
  if (flags.genMode == 2) {
    CopyVals(psiGen, simulation->genValues, n, sizeof(double));
  } else {
    if (simulation->genShape == nullptr || !simulation->genParamsGiven)
      Bug("Core(): generating shape/params unspecified");
    // The order is alpha, beta, gamma, lambda. With gamma = 0.5, lambda = 0.02 and F = 0.5 at some
    // x, psi is 0.5 + 0.48 * 0.5 = 0.74.
    const double* p = simulation->genParams;
    CheckParams(simulation->genShape, p, "error in %s", "GEN_PARAMS");
    // psi = gamma + (1 - gamma - lambda) F(x; alpha, beta)
    for (uint16_t i = 0; i < n; i++)
      psiGen[i] =
          p[2] + (1.0 - p[2] - p[3]) * simulation->genShape(0.0, data->x[i], p[0], p[1], solve, F);
  }

  matrix* est = m_allocate(settings->stats.est);
  // Without storage for the estimates the statistics are skipped, but psiGen is still returned.
  if (est != nullptr && est->data != nullptr) {
    double* d = FirstRowElement(est, 0);
    double* rpd = FirstRowElement(est, 1);
    double* rkd = FirstRowElement(est, 2);
    DoStats(psiGen, data, nullptr, d, rpd, rkd, nullptr, nullptr);
    WriteResiduals(psiGen, data, settings->residuals);
    // When simulations follow, AnnounceSimulations prints these three numbers under its own
    // heading, so they are printed here only for a job without runs.
    if (settings->verbose && flags.genMode == 0 && flags.noRuns)
      mexPrintf("Stats for estimated parameters:\n    D = %lg,  r_pd = %lg, r_kd = %lg\n", *d,
                *rpd, *rkd);
  }
  return psiGen;
}

}  // namespace kelvora::core_detail
