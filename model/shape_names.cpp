// Result slots of the shape protocol, shape names, and the dispatch helpers common to all five.
#include "model/shape.h"
#include "model/shape_internal.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace kelvora {

// Gives callers one way to ask a shape for its name, legal range and derivatives, though a shape
// itself can only return a double. Answers that are not a single number travel through these
// per-thread slots: a setter fills them during the call, and the query function reads them
// straight afterwards. The next query on the same thread overwrites them. The other helpers decode
// derivative codes and pick the matching entry from a full set of derivatives.
thread_local double gLegal[2] = {0.0, 0.0};
thread_local const char* gFunctionName = nullptr;

const char* FunctionName(ShapeFunction shape) {
  shape(0.0, 0.0, 0.0, 0.0, name_query, F);
  return gFunctionName;
}

CurveDerivatives DerivativesOf(ShapeFunction shape, double x, double alpha, double beta) {
  using namespace shape_detail;
  // A recognised shape yields the whole set in one call; the fallback below takes seven: F, two
  // first and four second derivatives.
  if (shape == VekWeibull) return WeibullCurve(x, alpha, beta);
  if (shape == VekLogistic) return LogisticCurve(x, alpha, beta);
  if (shape == VekCumulativeGaussian) return CumulativeGaussianCurve(x, alpha, beta);
  if (shape == VekGumbel) return GumbelCurve(x, alpha, beta);
  if (shape == VekLinear) return LinearCurve(x, alpha, beta);
  CurveDerivatives c;  // a shape of no one's table: one mode at a time
  c.f = shape(NaN, x, alpha, beta, solve, F);
  for (int16_t a = ALPHA; a <= BETA; a++) {
    c.d[a] = shape(NaN, x, alpha, beta, derivative, a);
    for (int16_t b = ALPHA; b <= BETA; b++)
      c.d2[a][b] = shape(NaN, x, alpha, beta, derivative, wrt_both(a, b));
  }
  return c;
}

ValueRange LegalRangeOf(ShapeFunction shape, int16_t wrt) {
  shape(0.0, 0.0, 0.0, 0.0, legal_limits, wrt);
  return {gLegal[0], gLegal[1]};
}

namespace shape_detail {

Pair AlphaBetaPair(int16_t wrt) {
  int16_t lo = 0;
  int16_t hi = 0;
  if (!DoubleDiff(wrt, &lo, &hi)) return Pair::kNone;
  if (lo == ALPHA && hi == ALPHA) return Pair::kAlphaAlpha;
  // The mixed pair is matched in this order only, so the answer for wrt_both(BETA, ALPHA) rests on
  // how DoubleDiff orders lo and hi.
  if (lo == ALPHA && hi == BETA) return Pair::kAlphaBeta;
  if (lo == BETA && hi == BETA) return Pair::kBetaBeta;
  return Pair::kNone;
}

std::optional<double> PickDerivative(const CurveDerivatives& c, int16_t wrt) {
  if (wrt == ALPHA || wrt == BETA) return c.d[wrt];
  switch (AlphaBetaPair(wrt)) {
    case Pair::kAlphaAlpha:
      return c.d2[ALPHA][ALPHA];
    case Pair::kAlphaBeta:
      return c.d2[ALPHA][BETA];
    case Pair::kBetaBeta:
      return c.d2[BETA][BETA];
    case Pair::kNone:
      break;
  }
  return std::nullopt;
}

void UnknownMode(uint32_t mode, int16_t wrt) {
  Bug("unknown mode (%d, %d) in psychometric function", static_cast<int>(mode),
      static_cast<int>(wrt));
}

// The 0.0 carries no information; it lets a shape's legalLimits link return this call directly as
// its result.
double SetLegalRange(double lower, double upper) {
  gLegal[0] = lower;
  gLegal[1] = upper;
  return 0.0;
}

double SetFunctionName(const char* name) {
  gFunctionName = name;
  return 0.0;
}

}  // namespace shape_detail
}  // namespace kelvora
