// The percentile rule shared by the confidence limits and the sensitivity analysis.
#include <cmath>

#include "runtime/numeric.h"
#include "stats/limits.h"

namespace kelvora {

double Quantile(double p, const double* sorted, uint32_t count) {
  uint32_t m = count;
  while (m > 0 && std::isnan(sorted[m - 1])) m--;  // NaNs are sorted to the end
  if (m == 0) return NaN;
  if (!LevelResolved(p, m)) return NaN;
  // The p-quantile of m order statistics lies at the 0-based position (m + 1) p - 1.
  const double x = (m + 1.0) * p - 1.0;
  const uint32_t k = static_cast<uint32_t>(std::ceil(x));
  if (k == 0) return sorted[0];
  const double below = k - x;  // weight of the order statistic below the position
  return below * sorted[k - 1] + (1.0 - below) * sorted[k];
}

bool LevelResolved(double p, uint32_t m) {
  const double x = (m + 1.0) * p - 1.0;
  return x >= 0.0 && x <= m - 1.0;
}

double BcaLevel(double p, double z0, double a) {
  const double z = cg_inv(p);
  return cg(z0 + (z + z0) / (1.0 - a * (z + z0)));
}

}  // namespace kelvora
