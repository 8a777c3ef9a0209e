// Logistic: F(x) = 1 / (1 + exp((alpha - x) / beta)).
#include <cmath>
#include <optional>

#include "model/shape.h"
#include "model/shape_internal.h"
#include "runtime/numeric.h"

namespace kelvora {
namespace {

using namespace shape_detail;

constexpr char kName[] = "logistic";

// The log odds at level y: the standardised deviate (x - alpha) / beta at which F = y.
double L(double y) { return log_vek(y / (1.0 - y)); }

std::optional<double> Solve(double y, double x, double alpha, double beta, int16_t wrt) {
  const double d = x - alpha;
  switch (wrt) {
    case F:
      return 1.0 / (std::exp((alpha - x) / beta) + 1.0);
    case X:
      return alpha + beta * L(y);
    case ALPHA:
      return x - beta * L(y);
    case BETA:
      return d / L(y);
    case DFDX:
      return y * (1.0 - y) / beta;
    case D2FDX2:  // F'' = F' (1 - 2F) / beta
      return y * (1.0 - y) * (1.0 - 2.0 * y) / (beta * beta);
    case GET_ALPHA:  // alpha slot: threshold t, beta slot: slope s
      return alpha + (1.0 - y) * y * log_vek((1.0 - y) / y) / beta;
    case GET_BETA:
      return y * (1.0 - y) / beta;
    default:
      return std::nullopt;
  }
}

// In z = (x - alpha) / beta, with F and 1 - F each from an exponential that cannot overflow
// into inf / inf however steep the curve: dF/dz = F (1 - F), d2F/dz2 = F (1 - F) (1 - 2F).
CurveDerivatives Curve(double x, double alpha, double beta) {
  const double z = (x - alpha) / beta;
  const double f = 1.0 / (std::exp((alpha - x) / beta) + 1.0);
  const double g = 1.0 / (1.0 + std::exp(z));
  const double fg = f * g / (beta * beta);
  CurveDerivatives c;
  c.f = f;
  c.d[ALPHA] = -f * g / beta;
  c.d[BETA] = -z * f * g / beta;
  c.d2[ALPHA][ALPHA] = fg * (g - f);
  c.d2[ALPHA][BETA] = c.d2[BETA][ALPHA] = fg * (1.0 + z * (g - f));
  c.d2[BETA][BETA] = z * fg * (2.0 + z * (g - f));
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
      return -log_vek(1.0 / y - 1.0);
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
      return -y * (1.0 - y) / (beta * beta);
    default:
      break;
  }
  switch (AlphaBetaPair(wrt)) {
    case Pair::kBetaBeta:
      return 2.0 * y * (1.0 - y) / (beta * beta * beta);
    case Pair::kAlphaAlpha:
    case Pair::kAlphaBeta:
      return 0.0;
    case Pair::kNone:
      break;
  }
  return std::nullopt;
}

// Logit line: log(F / (1 - F)) = (x - alpha) / beta.
std::optional<double> Transform(double y, double x, double c, double m, int16_t wrt) {
  switch (wrt) {
    case X:
      return x;
    case F:
      return -log_vek(1.0 / y - 1.0);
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
CurveDerivatives LogisticCurve(double x, double alpha, double beta) { return Curve(x, alpha, beta); }
}  // namespace shape_detail

double VekLogistic(double y, double x, double alpha, double beta, uint32_t mode, int16_t wrt) {
  return DispatchShape<kLinks>(y, x, alpha, beta, mode, wrt);
}

}  // namespace kelvora
