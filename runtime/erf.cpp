// Error function and standard cumulative Gaussian with their inverses. The forward function
// is the rational approximation of Abramowitz and Stegun 7.1.26 (absolute error below
// 1.5e-7); the inverse starts from a rational guess and is polished with two Newton steps on
// that same approximation, so that erf(erf_inv(y)) returns y closely.
#include <cmath>

#include "runtime/numeric.h"

namespace kelvora {

namespace {

constexpr double kP = 0.3275911166;
constexpr double kA1 = 0.2548295918;
constexpr double kA2 = -0.2844967366;
constexpr double kA3 = 1.421413741;
constexpr double kA4 = -1.453152026;
constexpr double kA5 = 1.061405429;

constexpr double kC0 = 0.886226899, kC1 = -1.64534962, kC2 = 0.914624893, kC3 = -0.140543331;
constexpr double kD1 = -2.11837773, kD2 = 1.44271046, kD3 = -0.329097515, kD4 = 0.012229801;
constexpr double kE0 = -1.97084045, kE1 = -1.62490649, kE2 = 3.4295678, kE3 = 1.64134531;
constexpr double kF1 = 3.5438892, kF2 = 1.6370678;
constexpr double kCentral = 0.7;

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrtPi = 1.7724538509055159;

}  // namespace

double erf(double x) {
  if (x == 0.0) return 0.0;
  double t = 1.0 / (1.0 + kP * std::fabs(x));
  double s = t * (kA1 + t * (kA2 + t * (kA3 + t * (kA4 + t * kA5))));
  double y = std::exp(-x * x) * s;
  return x >= 0.0 ? 1.0 - y : y - 1.0;
}

double cg(double x) {
  double u = x / kSqrt2;
  if (u == 0.0) return 0.5;
  return 0.5 + 0.5 * erf(u);
}

double erf_inv(double y) {
  if (y == 0.0) return 0.0;
  double s = y < 0.0 ? -1.0 : 1.0;
  double a = std::fabs(y);
  if (a == 1.0) return s * INF;
  if (a > 1.0) return NaN;
  double x;
  if (a <= kCentral) {
    double z = y * y;
    x = y * (((kC3 * z + kC2) * z + kC1) * z + kC0) /
        ((((kD4 * z + kD3) * z + kD2) * z + kD1) * z + 1.0);
  } else {
    // A NaN input fails the comparison above and ends here, giving NaN.
    double z = std::sqrt(-log_vek((1.0 - a) / 2.0));
    x = s * (((kE3 * z + kE2) * z + kE1) * z + kE0) / ((kF2 * z + kF1) * z + 1.0);
  }
  // Newton on erf(x) = y, with erf'(x) = 2 / sqrt(pi) exp(-x^2).
  for (int step = 0; step < 2; step++)
    x = x - (erf(x) - y) / (2.0 / kSqrtPi * std::exp(-x * x));
  return x;
}

double cg_inv(double p) { return erf_inv(2.0 * p - 1.0) * kSqrt2; }

}  // namespace kelvora
