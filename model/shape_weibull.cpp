// Weibull: F(x) = 1 - exp(-(x / alpha)^beta), for x >= 0 and positive alpha and beta.
#include <cmath>
#include <optional>

#include "model/shape.h"
#include "model/shape_internal.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace kelvora {
namespace {

using namespace shape_detail;

constexpr char kName[] = "Weibull";

// q = -log(1 - y): the value of (x / alpha)^beta at which F = y.
double Q(double y) { return -log_vek(1.0 - y); }

// (y - 1) log(1 - y) = (1 - y) q: the slope at level y times alpha / beta.
double H(double y) { return (y - 1.0) * log_vek(1.0 - y); }

// The slot being solved for is not an argument, so it is not checked. A NaN passes.
void Guard(double x, double alpha, double beta, uint32_t mode, int16_t wrt) {
  if (mode != solve && mode != derivative) return;
  if (!(mode == solve && wrt == X) && x < 0.0)
    Bug("Internal failure of constraints on Weibull arguments: received illegal value x = %lg", x);
  if (!(mode == solve && wrt == ALPHA) && alpha <= 0.0)
    Bug("Internal failure of constraints on Weibull arguments: received illegal value alpha = %lg",
        alpha);
  if (!(mode == solve && wrt == BETA) && beta <= 0.0)
    Bug("Internal failure of constraints on Weibull arguments: received illegal value beta = %lg",
        beta);
}

std::optional<double> Solve(double y, double x, double alpha, double beta, int16_t wrt) {
  switch (wrt) {
    case F:
      return 1.0 - std::exp(-std::pow(x / alpha, beta));
    case X:
      return alpha * std::pow(Q(y), 1.0 / beta);
    case ALPHA:
      return x / std::pow(Q(y), 1.0 / beta);
    case BETA:
      return log_vek(Q(y)) / log_vek(x / alpha);
    case DFDX:
      return (beta / alpha) * std::pow(Q(y), 1.0 - 1.0 / beta) * (1.0 - y);
    case D2FDX2: {  // F'' = F' (beta - 1 - beta q) / t at the threshold t = alpha q^(1/beta)
      const double q = Q(y);
      const double slope = (beta / alpha) * std::pow(q, 1.0 - 1.0 / beta) * (1.0 - y);
      return slope * (beta - 1.0 - beta * q) / (alpha * std::pow(q, 1.0 / beta));
    }
    case GET_ALPHA: {  // alpha slot: threshold t, beta slot: slope s
      const double k = H(y) / (alpha * beta);  // 1 / the beta of GET_BETA
      return alpha / std::pow(Q(y), k);
    }
    case GET_BETA:
      return beta * alpha / H(y);
    default:
      return std::nullopt;
  }
}

// F and its derivatives in alpha and beta. At x = 0 (or where u underflows) every term carries
// a factor u, which outweighs any power of log r: the derivatives tend to 0, where the formulas
// would give 0 * inf; where u overflows, exp(-u) wins over every power of u and of log r.
CurveDerivatives Curve(double x, double alpha, double beta) {
  const double r = x / alpha;
  const double u = std::pow(r, beta);
  const double t = std::exp(-u);
  CurveDerivatives c{};
  c.f = 1.0 - t;
  if (u == 0.0 || !std::isfinite(u)) return c;
  const double lr = log_vek(r);
  c.d[ALPHA] = -(beta / alpha) * u * t;
  c.d[BETA] = lr * u * t;
  c.d2[ALPHA][ALPHA] = (beta / (alpha * alpha)) * (1.0 + beta * (1.0 - u)) * u * t;
  c.d2[ALPHA][BETA] = c.d2[BETA][ALPHA] = (beta * lr * (u - 1.0) - 1.0) * u * t / alpha;
  c.d2[BETA][BETA] = lr * lr * (1.0 - u) * u * t;
  return c;
}

std::optional<double> Derivative(double, double x, double alpha, double beta, int16_t wrt) {
  if (wrt == X) {
    const double r = x / alpha;
    const double u = std::pow(r, beta);
    if (!std::isfinite(u)) return 0.0;
    return (beta / alpha) * std::pow(r, beta - 1.0) * std::exp(-u);
  }
  return PickDerivative(Curve(x, alpha, beta), wrt);
}

std::optional<double> ThresholdDerivative(double y, double, double alpha, double beta,
                                          int16_t wrt) {
  const Pair pair = AlphaBetaPair(wrt);
  if (wrt != ALPHA && wrt != BETA && pair == Pair::kNone) return std::nullopt;
  const double q = Q(y);
  const double v = std::pow(q, 1.0 / beta);
  const double lq = log_vek(q);
  const double b2 = beta * beta;
  if (wrt == ALPHA) return v;
  if (wrt == BETA) return -alpha * v * lq / b2;
  switch (pair) {
    case Pair::kAlphaAlpha:
      return 0.0;
    case Pair::kAlphaBeta:
      return -v * lq / b2;
    default:
      return alpha * v * lq * (2.0 * beta + lq) / (b2 * b2);
  }
}

std::optional<double> SlopeDerivative(double y, double, double alpha, double beta, int16_t wrt) {
  const Pair pair = AlphaBetaPair(wrt);
  if (wrt != ALPHA && wrt != BETA && pair == Pair::kNone) return std::nullopt;
  const double q = Q(y);
  const double v = std::pow(q, 1.0 / beta);
  const double w = std::pow(q, 1.0 - 1.0 / beta);
  const double h = 1.0 - y;
  const double lq = log_vek(q);
  if (wrt == ALPHA) return -beta * h * q / (alpha * alpha * v);
  if (wrt == BETA) return h * w * (lq + beta) / (beta * alpha);
  switch (pair) {
    case Pair::kAlphaAlpha:
      return 2.0 * beta * h * q / (alpha * alpha * alpha * v);
    case Pair::kAlphaBeta:
      return -(lq + beta) * h * w / (beta * alpha * alpha);
    default:
      return lq * lq * h * w / (alpha * beta * beta * beta);
  }
}

// log(-log(1 - F)) = beta log x - beta log alpha.
std::optional<double> Transform(double y, double x, double c, double m, int16_t wrt) {
  switch (wrt) {
    case X:
      return log_vek(x);
    case F:
      return log_vek(Q(y));
    case GET_ALPHA:
      return std::exp(-c / m);
    case GET_BETA:
      return m;
    default:
      return std::nullopt;
  }
}

// Comparisons are written so that a NaN fails every test.
std::optional<double> IsLegal(double y, double x, double alpha, double beta, int16_t wrt) {
  switch (wrt) {
    case ALPHA:
      return alpha > 0.0 ? 1.0 : 0.0;
    case BETA:
      return beta > 0.0 ? 1.0 : 0.0;
    case X:
      return x >= 0.0 ? 1.0 : 0.0;
    case DFDX:
      return y >= 0.0 ? 1.0 : 0.0;
    default:
      return std::nullopt;
  }
}

std::optional<double> LegalLimits(int16_t wrt) {
  switch (wrt) {
    case ALPHA:
    case BETA:
      return SetLegalRange(EPS, INF);
    case X:
    case DFDX:
      return SetLegalRange(0.0, INF);
    default:
      return std::nullopt;
  }
}

// The links of the chain, in the order of the modes.
constexpr ShapeLinks kLinks{.name = kName,
                            .guard = Guard,
                            .solve = Solve,
                            .derivative = Derivative,
                            .thresholdDerivative = ThresholdDerivative,
                            .slopeDerivative = SlopeDerivative,
                            .transform = Transform,
                            .isLegal = IsLegal,
                            .legalLimits = LegalLimits};

}  // namespace

namespace shape_detail {
CurveDerivatives WeibullCurve(double x, double alpha, double beta) {
  Guard(x, alpha, beta, derivative, ALPHA);
  return Curve(x, alpha, beta);
}
}  // namespace shape_detail

double VekWeibull(double y, double x, double alpha, double beta, uint32_t mode, int16_t wrt) {
  return DispatchShape<kLinks>(y, x, alpha, beta, mode, wrt);
}

}  // namespace kelvora
