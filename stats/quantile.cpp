// The percentile rule shared by the confidence limits and the sensitivity analysis.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/numeric.h"
#include "stats/limits.h"

namespace kelvora {

namespace {

// The 0-based position of the p-quantile of m order statistics, (m + 1) p - 1; false when it
// lies outside them.
bool QuantilePosition(double p, uint32_t m, double* x, uint32_t* k) {
  if (!LevelResolved(p, m)) return false;
  *x = (m + 1.0) * p - 1.0;
  *k = static_cast<uint32_t>(std::ceil(*x));
  return true;
}

// Puts the order statistics at `wanted` (rising positions) in place within [first, last),
// which holds positions from `base` on: each step places the middle one and goes on into the
// parts on either side that still hold wanted positions.
void PlaceOrderStatistics(double* first, double* last, const uint32_t* wanted,
                          const uint32_t* wantedEnd, double* base) {
  if (wanted == wantedEnd) return;
  if (last - first <= 32) {
    std::sort(first, last);
    return;
  }
  const uint32_t* middle = wanted + (wantedEnd - wanted) / 2;
  double* at = base + *middle;
  std::nth_element(first, at, last);
  PlaceOrderStatistics(first, at, wanted, middle, base);
  PlaceOrderStatistics(at + 1, last, middle + 1, wantedEnd, base);
}

bool HasZerosOfBothSigns(const double* values, uint32_t count) {
  bool negative = false, positive = false;
  for (uint32_t i = 0; i < count; ++i)
    if (values[i] == 0) (std::signbit(values[i]) ? negative : positive) = true;
  return negative && positive;
}

}  // namespace

bool PlaceQuantileOrderStatistics(double* values, uint32_t count, const double* levels,
                                  size_t nLevels) {
  if (HasZerosOfBothSigns(values, count)) return false;
  std::vector<uint32_t> wanted;
  for (size_t l = 0; l < nLevels; ++l) {
    double x;
    uint32_t k;
    if (!QuantilePosition(levels[l], count, &x, &k)) continue;
    if (k > 0) wanted.push_back(k - 1);
    wanted.push_back(k);
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  PlaceOrderStatistics(values, values + count, wanted.data(), wanted.data() + wanted.size(),
                       values);
  return true;
}

void ArrangeForQuantiles(double* values, uint32_t count, const double* levels, size_t nLevels) {
  // The stable sort decides the places of zeros of both signs from the values' order.
  if (HasZerosOfBothSigns(values, count)) {
    SortAscending(values, count);
    return;
  }
  double* numbers = values + count;  // NaNs go to the end, as the sort puts them
  for (uint32_t i = count; i-- > 0;)
    if (std::isnan(values[i])) std::swap(values[i], *--numbers);
  PlaceQuantileOrderStatistics(values, static_cast<uint32_t>(numbers - values), levels, nLevels);
}

double Quantile(double p, const double* sorted, uint32_t count) {
  uint32_t m = count;
  while (m > 0 && std::isnan(sorted[m - 1])) m--;  // NaNs are sorted to the end
  if (m == 0) return NaN;
  double x;
  uint32_t k;
  if (!QuantilePosition(p, m, &x, &k)) return NaN;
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
