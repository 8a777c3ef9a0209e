// Pearson correlation and weighted least-squares line.
#include <cmath>

#include "runtime/numeric.h"

namespace kelvora {

namespace {

bool AllEqual(int32_t n, const double* v) {
  for (int32_t i = 1; i < n; i++)
    if (v[i] != v[0]) return false;
  return true;
}

}  // namespace

double CorrelationCoefficient(int32_t n, const double* x, const double* y) {
  if (n <= 0) return NaN;
  // No spread in x: no linear relation can be seen, except that two constants say nothing.
  if (AllEqual(n, x)) return AllEqual(n, y) ? NaN : 0.0;
  if (AllEqual(n, y)) return 0.0;
  double mx = 0.0, my = 0.0;
  for (int32_t i = 0; i < n; i++) {
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (int32_t i = 0; i < n; i++) {
    double dx = x[i] - mx, dy = y[i] - my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  return sxy / std::sqrt(syy * sxx);
}

void WeightedLinearRegression(int32_t n, const double* x, const double* y, const double* w,
                              double* slope, double* intercept) {
  double mx = NaN, my = NaN;
  if (n > 0) {
    double sw = 0.0, swx = 0.0, swy = 0.0;
    for (int32_t i = 0; i < n; i++) {
      double wi = w != nullptr ? w[i] : 1.0;
      sw += wi;
      swx += wi * x[i];
      swy += wi * y[i];
    }
    mx = swx / sw;
    my = swy / sw;
  }
  // sum w (x - mx) y equals sum w (x - mx)(y - my), because sum w (x - mx) is zero.
  double sxy = 0.0, sxx = 0.0;
  for (int32_t i = 0; i < n; i++) {
    double wi = w != nullptr ? w[i] : 1.0;
    double dx = x[i] - mx;
    sxy += dx * y[i] * wi;
    sxx += dx * dx * wi;
  }
  double b = sxy / sxx;
  if (slope != nullptr) *slope = b;
  if (intercept != nullptr) *intercept = my - b * mx;
}

}  // namespace kelvora
