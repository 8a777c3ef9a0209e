// Linear: F(x) = 0.5 + beta (x - alpha), clamped to [0, 1].
#include <cmath>
#include <optional>

#include "model/shape.h"
#include "model/shape_internal.h"
#include "runtime/numeric.h"

namespace kelvora {
namespace {

using namespace shape_detail;

// Supplies the linear shape as a set of links that DispatchShape tries in mode order, where an
// empty answer hands the code on to the next link. Solve inverts the line between y, x, alpha and
// beta, and the derivative links differentiate F, the threshold and the slope. Only F and its
// derivatives take the clamp into account; thresholds and slopes are those of the unclamped line.
constexpr char kName[] = "linear";

std::optional<double> Solve(double y, double x, double alpha, double beta, int16_t wrt) {
  const double d = x - alpha;
  switch (wrt) {
    case F: {
      const double f = 0.5 + beta * d;
      if (f < 0.0) return 0.0;
      if (f > 1.0) return 1.0;
      return f;  // NaN passes through
    }
    case X:
      // With alpha = 2 and beta = 0.25, level y = 0.75 is reached at x = 2 + 0.25 / 0.25 = 3.
      return alpha + (y - 0.5) / beta;
    case ALPHA:
      return x - (y - 0.5) / beta;
    case BETA:
      return (y - 0.5) / d;
    case DFDX:
      return beta;
    case D2FDX2:
      return 0.0;
    case GET_ALPHA:  // alpha slot: threshold t, beta slot: slope s
      return alpha - (y - 0.5) / beta;
    case GET_BETA:
      return beta;
    default:
      return std::nullopt;
  }
}

std::optional<double> Derivative(double, double x, double alpha, double beta, int16_t wrt) {
  const double d = x - alpha;
  // The comparison is strict, so the corners count as part of the ramp: alpha = 2, beta = 0.25 and
  // x = 4 give exactly 0.5 and keep the ramp's derivatives.
  if (std::fabs(beta * d) > 0.5) return 0.0;  // on a clamped part F is flat
  switch (wrt) {
    case ALPHA:
      return -beta;
    case BETA:
      return d;
    case X:
      return beta;
    default:
      break;
  }
  switch (AlphaBetaPair(wrt)) {
    case Pair::kAlphaAlpha:
    case Pair::kBetaBeta:
      return 0.0;
    case Pair::kAlphaBeta:
      return -1.0;
    case Pair::kNone:
      break;
  }
  return std::nullopt;
}

std::optional<double> ThresholdDerivative(double y, double, double, double beta, int16_t wrt) {
  switch (wrt) {
    case ALPHA:
      return 1.0;
    case BETA:
      // Differentiates alpha + (y - 0.5) / beta. For y = 0.75 and beta = 0.5 this is -1, and the
      // second derivative below is 4.
      return (0.5 - y) / (beta * beta);
    default:
      break;
  }
  switch (AlphaBetaPair(wrt)) {
    case Pair::kBetaBeta:
      return (2.0 * y - 1.0) / (beta * beta * beta);
    case Pair::kAlphaAlpha:
    case Pair::kAlphaBeta:
      return 0.0;
    case Pair::kNone:
      break;
  }
  return std::nullopt;
}

std::optional<double> SlopeDerivative(double, double, double, double, int16_t wrt) {
  switch (wrt) {
    case ALPHA:
      return 0.0;
    case BETA:
      return 1.0;
    default:
      break;
  }
  if (AlphaBetaPair(wrt) != Pair::kNone) return 0.0;  // the slope is beta itself
  return std::nullopt;
}

// F itself is the line: F = (0.5 - alpha beta) + beta x.
std::optional<double> Transform(double y, double x, double c, double m, int16_t wrt) {
  switch (wrt) {
    case X:
      return x;
    case F:
      return y;
    case GET_ALPHA:
      // Solves c = 0.5 - alpha beta for alpha: c = 0 and m = 0.25 give 2.
      return (0.5 - c) / m;
    case GET_BETA:
      return m;
    default:
      return std::nullopt;
  }
}

// Sets no guard or legality links, so DispatchShape reports every value as legal, with infinite
// limits.
constexpr ShapeLinks kLinks =
    UnrestrictedShape(kName, Solve, Derivative, ThresholdDerivative, SlopeDerivative, Transform);

}  // namespace

namespace shape_detail {
CurveDerivatives LinearCurve(double x, double alpha, double beta) {
  CurveDerivatives c;
  // Dereferencing needs an answer from the link: Solve has one for F, and Derivative has one for
  // ALPHA, BETA and each pair of them. Dropping one of those cases would make this undefined
  // behaviour.
  c.f = *Solve(NaN, x, alpha, beta, F);
  for (int16_t a = ALPHA; a <= BETA; a++) {
    c.d[a] = *Derivative(NaN, x, alpha, beta, a);
    for (int16_t b = ALPHA; b <= BETA; b++)
      c.d2[a][b] = *Derivative(NaN, x, alpha, beta, wrt_both(a, b));
  }
  return c;
}
}  // namespace shape_detail

double VekLinear(double y, double x, double alpha, double beta, uint32_t mode, int16_t wrt) {
  return DispatchShape<kLinks>(y, x, alpha, beta, mode, wrt);
}

}  // namespace kelvora
