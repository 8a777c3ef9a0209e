// Derivatives of the log posterior, and threshold and slope derivatives at the cuts on F and
// on psi.
#include "fit/objective.h"
#include "fit/loglik_derivatives.h"
#include "runtime/numeric.h"

namespace kelvora {

bool Estimated(const Model* model, int i) {
  return model->params[i].free && !(i == GAMMA && model->lambdaEqualsGamma);
}

void DiffLoglikelihoodEntries(ShapeFunction shape, const double* p, const DataSet* data,
                              const Model* model, double gradient[4], double hessian[4][4]) {
  // With the asymptotes tied, gamma is lambda: lambda's entries are through the tie and
  // gamma's are 0, as the objective reads them.
  const bool tied = model != nullptr && model->lambdaEqualsGamma;
  LoglikDerivatives all;
  DiffLoglikelihoodAll(shape, p, data, tied, &all);
  for (int i = 0; i < 4; i++) {
    gradient[i] = all.gradient[i];
    for (int j = 0; j < 4; j++) hessian[i][j] = all.hessian[i][j];
  }
  if (!model || model->shape != shape) return;
  // The priors of the free parameters, as DiffLogAllPriors gives them one at a time.
  LogPriorDerivatives prior;
  DiffLogPriors(model, p, true, &prior);
  const bool legal = CheckParams(model->shape, p, nullptr);
  auto term = [&](int i, int j, double value) {
    if (!Estimated(model, i) || !Estimated(model, j)) return 0.0;
    return legal ? value : NaN;
  };
  for (int i = 0; i < 4; i++) {
    gradient[i] += term(i, i, prior.gradient[i]);
    for (int j = 0; j < 4; j++) hessian[i][j] += term(i, j, prior.hessian[i][j]);
  }
}

double DiffLoglikelihood(ShapeFunction shape, const double* p, int16_t wrt, const DataSet* data,
                         const Model* model) {
  int16_t lo, hi;
  const bool second = DoubleDiff(wrt, &lo, &hi);
  double gradient[4], hessian[4][4];
  DiffLoglikelihoodEntries(shape, p, data, model, gradient, hessian);
  return second ? hessian[lo][hi] : gradient[lo];
}

void Derivs(matrix* thresholdDerivs, matrix* slopeDerivs, const Model* model,
            ShapeFunction shape, const double* p, uint16_t nCuts, const double* cuts) {
  Derivs(thresholdDerivs, slopeDerivs, model, shape, p,
         CutBundles{cuts, nCuts, false, nullptr, nullptr});
}

void Derivs(matrix* thresholdDerivs, matrix* slopeDerivs, const Model* model,
            ShapeFunction shape, const double* p, const CutBundles& set) {
  for (uint32_t i = 0; i < set.n; i++) {
    int32_t point[kMaxDims] = {0, static_cast<int32_t>(i)};
    m_asetpoint(thresholdDerivs, point);
    m_asetpoint(slopeDerivs, point);
    for (int16_t j = 0; j < 4; j++) {
      double dt = 0, ds = 0;
      if (model->params[j].free)
        CutThresholdAndSlope(set, i, shape, p, &dt, &ds, j, model->logSlopes);
      // With the asymptotes tied, gamma follows lambda: lambda's derivative is the total one.
      if (model->lambdaEqualsGamma && j == GAMMA) {
        dt = ds = 0;
      } else if (model->lambdaEqualsGamma && j == LAMBDA && model->params[j].free) {
        double dtGamma = 0, dsGamma = 0;
        CutThresholdAndSlope(set, i, shape, p, &dtGamma, &dsGamma, GAMMA, model->logSlopes);
        dt += dtGamma;
        ds += dsGamma;
      }
      // A result matrix that is not wanted in this run has no rows and no data.
      if (double* cell = m_addr(thresholdDerivs, 1, j)) *cell = dt;
      if (double* cell = m_addr(slopeDerivs, 1, j)) *cell = ds;
    }
  }
}

}  // namespace kelvora
