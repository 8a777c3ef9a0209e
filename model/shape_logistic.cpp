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

std::optional<double> Derivative(double, double x, double alpha, double beta, int16_t wrt) {
  const double d = x - alpha;
  switch (wrt) {
    case ALPHA:
    case BETA:
    case X: {
      const double g = std::exp((alpha - x) / beta);
      const double den = (1.0 + g) * (1.0 + g);
      if (wrt == ALPHA) return -g / (beta * den);
      if (wrt == BETA) return -d * g / (beta * beta * den);
      return g / (beta * den);
    }
    default:
      break;
  }
  const Pair pair = AlphaBetaPair(wrt);
  if (pair == Pair::kNone) return std::nullopt;
  const double p = std::exp(alpha / beta);
  const double q = std::exp(x / beta);
  const double r = std::exp((alpha + x) / beta);
  const double s = p + q;
  switch (pair) {
    case Pair::kAlphaAlpha:
      return r * (p - q) / (beta * beta * s * s * s);
    case Pair::kAlphaBeta: {
      const double bs = beta * s;
      return r * ((d + beta) * p + (beta - d) * q) / (bs * bs * bs);
    }
    default: {
      const double bs = beta * s;
      return d * r * ((d + 2.0 * beta) * p + (2.0 * beta - d) * q) / (beta * (bs * bs * bs));
    }
  }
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

double VekLogistic(double y, double x, double alpha, double beta, uint32_t mode, int16_t wrt) {
  return DispatchShape<kLinks>(y, x, alpha, beta, mode, wrt);
}

}  // namespace kelvora
