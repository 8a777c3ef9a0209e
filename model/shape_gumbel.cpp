// Gumbel: F(x) = 1 - exp(-exp((x - alpha) / beta)).
#include <cmath>
#include <optional>

#include "model/shape.h"
#include "model/shape_internal.h"
#include "runtime/numeric.h"

namespace kelvora {
namespace {

using namespace shape_detail;

constexpr char kName[] = "Gumbel";

// The standardised deviate (x - alpha) / beta at which F = y.
double G(double y) { return log_vek(-log_vek(1.0 - y)); }

// (y - 1) log(1 - y): the slope at level y times beta.
double H(double y) { return (y - 1.0) * log_vek(1.0 - y); }

std::optional<double> Solve(double y, double x, double alpha, double beta, int16_t wrt) {
  const double d = x - alpha;
  switch (wrt) {
    case F:
      return 1.0 - std::exp(-std::exp(d / beta));
    case X:
      return alpha + beta * G(y);
    case ALPHA:
      return x - beta * G(y);
    case BETA:
      return d / G(y);
    case DFDX:
      return H(y) / beta;
    case D2FDX2:  // F'' = F' (1 - exp(u)) / beta, exp(u) = -log(1 - y)
      return H(y) * (1.0 + log_vek(1.0 - y)) / (beta * beta);
    case GET_ALPHA:  // alpha slot: threshold t, beta slot: slope s
      return alpha - G(y) * H(y) / beta;
    case GET_BETA:
      return H(y) / beta;
    default:
      return std::nullopt;
  }
}

// u exp(-u), with u = exp((x - alpha) / beta), tends to 0 where u overflows, and so does every
// derivative (each carries it).
CurveDerivatives Curve(double x, double alpha, double beta) {
  const double d = x - alpha;
  const double u = std::exp(d / beta);
  const double g = std::isfinite(u) ? u * std::exp(-u) : 0.0;
  const double b2 = beta * beta;
  CurveDerivatives c{};
  c.f = 1.0 - std::exp(-std::exp(d / beta));
  if (g == 0.0) return c;
  c.d[ALPHA] = -g / beta;
  c.d[BETA] = -d * g / b2;
  c.d2[ALPHA][ALPHA] = g * (1.0 - u) / b2;
  c.d2[ALPHA][BETA] = c.d2[BETA][ALPHA] = g * (beta + d - d * u) / (b2 * beta);
  c.d2[BETA][BETA] = g * d * (2.0 * beta + d - d * u) / (b2 * b2);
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
      return G(y);
    default:
      break;
  }
  if (AlphaBetaPair(wrt) != Pair::kNone) return 0.0;
  return std::nullopt;
}

std::optional<double> SlopeDerivative(double y, double, double, double beta, int16_t wrt) {
  switch (wrt) {
    case ALPHA:
      return 0.0;
    case BETA:
      return (1.0 - y) * log_vek(1.0 - y) / (beta * beta);
    default:
      break;
  }
  switch (AlphaBetaPair(wrt)) {
    case Pair::kBetaBeta:
      return 2.0 * H(y) / (beta * beta * beta);
    case Pair::kAlphaAlpha:
    case Pair::kAlphaBeta:
      return 0.0;
    case Pair::kNone:
      break;
  }
  return std::nullopt;
}

// Complementary log-log line: log(-log(1 - F)) = (x - alpha) / beta.
std::optional<double> Transform(double y, double x, double c, double m, int16_t wrt) {
  switch (wrt) {
    case X:
      return x;
    case F:
      return G(y);
    case GET_ALPHA:
      return -c / m;
    case GET_BETA:
      return 1.0 / m;
    default:
      return std::nullopt;
  }
}

constexpr ShapeLinks kLinks =
    UnrestrictedShape(kName, Solve, Derivative, ThresholdDerivative, SlopeDerivative, Transform);

}  // namespace

namespace shape_detail {
CurveDerivatives GumbelCurve(double x, double alpha, double beta) { return Curve(x, alpha, beta); }
}  // namespace shape_detail

double VekGumbel(double y, double x, double alpha, double beta, uint32_t mode, int16_t wrt) {
  return DispatchShape<kLinks>(y, x, alpha, beta, mode, wrt);
}

}  // namespace kelvora
