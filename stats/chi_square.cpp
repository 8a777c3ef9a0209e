/*
 * Halves both arguments to get an incomplete gamma function, then uses whichever expansion
 * converges fast: the series for the lower part when y < a + 1, otherwise the continued fraction
 * for the upper part. Their common factor is passed as a logarithm, so its pieces cannot overflow
 * separately.
 */
#include "stats/chi_square.h"

#include <cmath>
#include <limits>

namespace kelvora {

namespace {

constexpr double kEpsilon = 1e-16;
constexpr int kMaxTerms = 10000;

// P(a, x) by its series, for x < a + 1.
double LowerBySeries(double a, double x, double logPrefix) {
  double term = 1 / a, sum = term;
  for (int n = 1; n < kMaxTerms; n++) {
    term *= x / (a + n);
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * kEpsilon) break;
  }
  return sum * std::exp(logPrefix);
}

// Q(a, x) by its continued fraction (modified Lentz), for x >= a + 1.
double UpperByFraction(double a, double x, double logPrefix) {
  const double tiny = 1e-300;
  double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
  for (int i = 1; i < kMaxTerms; i++) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    // Keeps the reciprocal below finite when the denominator vanishes.
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < kEpsilon) break;
  }
  return std::exp(logPrefix) * h;
}

}  // namespace

double ChiSquareUpperTail(double x, double df) {
  if (std::isnan(x) || !(df > 0)) return std::numeric_limits<double>::quiet_NaN();
  if (x <= 0) return 1;
  const double a = df / 2, y = x / 2;
  // lgamma_r stores the sign here, where lgamma may write a global shared between threads; for a >
  // 0 it is positive and not needed.
  int sign;
  // log(y^a e^-y / Gamma(a))
  const double logPrefix = a * std::log(y) - y - lgamma_r(a, &sign);
  if (y < a + 1) return 1 - LowerBySeries(a, y, logPrefix);
  return UpperByFraction(a, y, logPrefix);
}

}  // namespace kelvora
