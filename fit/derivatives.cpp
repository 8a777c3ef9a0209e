// Derivatives of the log posterior, and threshold and slope derivatives at the cuts on F and
// on psi.
#include "fit/objective.h"
#include "runtime/numeric.h"

namespace kelvora {

// d/da sum [r log psi + w log(1 - psi)] = sum (r/psi - w/(1-psi)) psi_a, and the second
// derivative adds -sum (r/psi^2 + w/(1-psi)^2) psi_a psi_b.
double DiffLoglikelihood(ShapeFunction shape, const double* p, int16_t wrt, const DataSet* data,
                         const Model* model) {
  int16_t lo, hi;
  const bool second = DoubleDiff(wrt, &lo, &hi);
  double sum = 0;
  for (uint16_t i = 0; i < data->nPoints; i++) {
    const double x = data->x[i], r = data->nRight[i], w = data->nWrong[i];
    double psi;
    const double d = DiffPsi(shape, p, x, &psi, wrt);
    sum += (r / psi - w / (1 - psi)) * d;
    if (second)
      sum -= DiffPsi(shape, p, x, nullptr, lo) * DiffPsi(shape, p, x, nullptr, hi) *
             (r / (psi * psi) + w / ((1 - psi) * (1 - psi)));
  }
  if (model && model->shape == shape) sum += DiffLogAllPriors(model, p, wrt);
  return sum;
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
