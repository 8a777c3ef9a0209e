// Deviance residuals and the three goodness-of-fit statistics D, r_pd and r_kd.
#include <cmath>

#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"
#include "stats/gof.h"

namespace kelvora {

namespace {

// How many roundings of its terms a block deviance below 0 may be and still count as 0.
constexpr double kRoundingMultiple = 64.0;

}  // namespace

double* DevianceResiduals(double* result, const double* psi, const DataSet* data,
                          double* deviance) {
  if (deviance != nullptr) *deviance = 0.0;
  const uint16_t n = data->nPoints;
  if (result == nullptr) result = New<double>(n > 0 ? n : 1);
  for (uint16_t i = 0; i < n; i++) {
    const double r = data->nRight[i], w = data->nWrong[i];
    const double p = r / (r + w), q = psi[i];
    // d = 2 (r ln(p/q) + w ln((1-p)/(1-q))), each product 0 when its count is 0. It is never
    // below 0 (p is the block's own maximum); rounding can take a fit at p a hair below it,
    // which counts as 0, not as a NaN residual.
    const double terms[4] = {xlogy_vek(r, p), xlogy_vek(r, q), xlogy_vek(w, 1.0 - p),
                             xlogy_vek(w, 1.0 - q)};
    double d = 2.0 * (terms[0] - terms[1] + terms[2] - terms[3]);
    const double scale =
        std::fabs(terms[0]) + std::fabs(terms[1]) + std::fabs(terms[2]) + std::fabs(terms[3]);
    if (d < 0.0 && -d <= kRoundingMultiple * EPS * scale) d = 0.0;
    // Positive where the observed proportion lies above the prediction.
    result[i] = q < p ? std::sqrt(d) : -std::sqrt(d);
    if (deviance != nullptr) *deviance += d;
  }
  return result;
}

void DoStats(const double* psi, const DataSet* data, const double* order, double* D,
             double* rpd, double* rkd, double* residualScratch, double* indexScratch) {
  if (data == nullptr || data->nPoints == 0 || psi == nullptr) return;
  const uint16_t n = data->nPoints;
  double* residuals = residualScratch != nullptr ? residualScratch : New<double>(n);
  double* byPosition = indexScratch != nullptr ? indexScratch : New<double>(n);

  double deviance = 0.0;
  DevianceResiduals(residuals, psi, data, &deviance);
  if (D != nullptr) *D = deviance;
  if (rpd != nullptr) *rpd = CorrelationCoefficient(n, psi, residuals);

  if (rkd != nullptr) {
    // Residuals in the order in which the user gave the blocks; a proportion of exactly 0
    // or 1 says nothing about a trend and is left out.
    for (uint16_t i = 0; i < n; i++) byPosition[i] = NaN;
    for (uint16_t i = 0; i < n; i++) {
      const double where = order != nullptr ? order[i] : i;
      if (!(where >= 0 && where < n)) Bug("DoStats(): block order holds position %lg of %d", where, n);
      const bool extreme = data->nRight[i] == 0 || data->nWrong[i] == 0;
      byPosition[static_cast<uint16_t>(where)] = extreme ? NaN : residuals[i];
    }
    int32_t kept = 0;
    for (uint16_t k = 0; k < n; k++)
      if (!std::isnan(byPosition[k])) byPosition[kept++] = byPosition[k];
    // The residuals are no longer needed: their array now holds k = 1, 2, ...
    for (int32_t k = 0; k < kept; k++) residuals[k] = k + 1;
    *rkd = CorrelationCoefficient(kept, residuals, byPosition);
  }

  if (residualScratch == nullptr) Destroy(residuals);
  if (indexScratch == nullptr) Destroy(byPosition);
}

}  // namespace kelvora
