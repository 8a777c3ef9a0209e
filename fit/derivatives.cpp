// Derivatives of the log posterior, and threshold and slope derivatives at the cuts.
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
  for (uint16_t i = 0; i < nCuts; i++) {
    int32_t point[kMaxDims] = {0, i};
    m_asetpoint(thresholdDerivs, point);
    m_asetpoint(slopeDerivs, point);
    for (int16_t j = 0; j < 4; j++) {
      double dt = 0, ds = 0;
      if (model->params[j].free) ThresholdAndSlope(shape, p, cuts[i], &dt, &ds, j, model->logSlopes);
      // A result matrix that is not wanted in this run has no rows and no data.
      if (double* cell = m_addr(thresholdDerivs, 1, j)) *cell = dt;
      if (double* cell = m_addr(slopeDerivs, 1, j)) *cell = ds;
    }
  }
}

}  // namespace kelvora
