// Cumulative Gaussian: F(x) = 0.5 + 0.5 erf((x - alpha) / (beta sqrt 2)).
#include <cmath>
#include <optional>

#include "model/shape.h"
#include "model/shape_internal.h"
#include "runtime/numeric.h"

namespace kelvora {
namespace {

using namespace shape_detail;

constexpr char kName[] = "cumulative Gaussian";

// The standardised deviate at which F = y.
double Z(double y) { return kelvora::erf_inv(2.0 * y - 1.0); }

std::optional<double> Solve(double y, double x, double alpha, double beta, int16_t wrt) {
  const double d = x - alpha;
  switch (wrt) {
    case F:
      return 0.5 * kelvora::erf(d / (beta * kSqrt2)) + 0.5;
    case X:
      return alpha + kSqrt2 * beta * Z(y);
    case ALPHA:
      return x - kSqrt2 * beta * Z(y);
    case BETA:
      return d / (kSqrt2 * Z(y));
    case DFDX: {
      const double z = Z(y);
      return std::exp(-z * z) / (beta * kSqrt2Pi);
    }
    case D2FDX2: {  // F'' = -u F' / beta at the standard deviate u = sqrt(2) z
      const double z = Z(y);
      return -kSqrt2 * z * std::exp(-z * z) / (beta * beta * kSqrt2Pi);
    }
    case GET_ALPHA: {  // alpha slot: threshold t, beta slot: slope s
      const double z = Z(y);
      return alpha - z * std::exp(-z * z) / (beta * kSqrtPi);
    }
    case GET_BETA: {
      const double z = Z(y);
      return std::exp(-z * z) / (beta * kSqrt2Pi);
    }
    default:
      return std::nullopt;
  }
}

CurveDerivatives Curve(double x, double alpha, double beta) {
  const double d = x - alpha;
  const double b2 = beta * beta;
  const double p = std::exp(-d * d / (2.0 * b2)) / (beta * kSqrt2Pi);  // the density at x
  CurveDerivatives c;
  c.f = 0.5 * kelvora::erf(d / (beta * kSqrt2)) + 0.5;
  c.d[ALPHA] = -p;
  c.d[BETA] = -d * p / beta;
  c.d2[ALPHA][ALPHA] = -d * p / b2;
  c.d2[ALPHA][BETA] = c.d2[BETA][ALPHA] = (b2 - d * d) * p / (b2 * beta);
  c.d2[BETA][BETA] = (2.0 - d * d / b2) * d * p / b2;
  return c;
}

std::optional<double> Derivative(double, double x, double alpha, double beta, int16_t wrt) {
  // F depends on x - alpha alone: dF/dx = -dF/dalpha.
  const CurveDerivatives c = Curve(x, alpha, beta);
  if (wrt == X) return -c.d[ALPHA];
  return PickDerivative(c, wrt);
}

std::optional<double> ThresholdDerivative(double y, double, double, double, int16_t wrt) {
  switch (wrt) {
    case ALPHA:
      return 1.0;
    case BETA:
      return kSqrt2 * Z(y);
    default:
      break;
  }
  if (AlphaBetaPair(wrt) != Pair::kNone) return 0.0;  // x_y is linear in alpha and in beta
  return std::nullopt;
}

std::optional<double> SlopeDerivative(double y, double, double, double beta, int16_t wrt) {
  switch (wrt) {
    case ALPHA:
      return 0.0;
    case BETA: {
      const double z = Z(y);
      return -std::exp(-z * z) / (kSqrt2Pi * beta * beta);
    }
    default:
      break;
  }
  switch (AlphaBetaPair(wrt)) {
    case Pair::kBetaBeta: {
      const double z = Z(y);
      return kSqrt2OverPi * std::exp(-z * z) / (beta * beta * beta);
    }
    case Pair::kAlphaAlpha:
    case Pair::kAlphaBeta:
      return 0.0;
    case Pair::kNone:
      break;
  }
  return std::nullopt;
}

// Probit line: z = (x - alpha) / (beta sqrt 2), intercept c in the alpha slot, slope m in beta.
std::optional<double> Transform(double y, double x, double c, double m, int16_t wrt) {
  switch (wrt) {
    case X:
      return x;
    case F:
      return Z(y);
    case GET_ALPHA:
      return -c / m;
    case GET_BETA:
      return kInvSqrt2 / m;
    default:
      return std::nullopt;
  }
}

constexpr ShapeLinks kLinks =
    UnrestrictedShape(kName, Solve, Derivative, ThresholdDerivative, SlopeDerivative, Transform);

}  // namespace

namespace shape_detail {
CurveDerivatives CumulativeGaussianCurve(double x, double alpha, double beta) {
  return Curve(x, alpha, beta);
}
}  // namespace shape_detail

double VekCumulativeGaussian(double y, double x, double alpha, double beta, uint32_t mode, int16_t wrt) {
  return DispatchShape<kLinks>(y, x, alpha, beta, mode, wrt);
}

}  // namespace kelvora
