// psi, its derivatives, thresholds and slopes at a level of F, and the shift/slope form.
#include "model/model.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

constexpr double kLn10 = 2.302585092994046;

bool IsAsymptote(int16_t code) { return code == GAMMA || code == LAMBDA; }
bool IsLocationOrScale(int16_t code) { return code == ALPHA || code == BETA; }

}  // namespace

// Rewrites p[0] and p[1] in place and leaves gamma and lambda alone. Direction 1 can pass p as
// both input and output because ThresholdAndSlope copies alpha and beta before it writes.
void TranslateAB(ShapeFunction shape, double* p, int direction, bool logSlopes) {
  if (direction == 1) {
    ThresholdAndSlope(shape, p, 0.5, &p[0], &p[1], VALUE, logSlopes);
  } else if (direction == 0) {
    // Both are saved first because p[0] is overwritten before beta is solved from the same
    // threshold and slope.
    const double t = p[0];
    double s = p[1];
    // Undoes s = ln10 * t * s: at t = 2 a slope of 4.605 per log10 x is 1 per x.
    if (logSlopes) s = s / (kLn10 * t);
    p[0] = shape(0.5, 0.0, t, s, solve, GET_ALPHA);
    p[1] = shape(0.5, 0.0, t, s, solve, GET_BETA);
  } else {
    Bug("unknown translation argument to TranslateAB()");
  }
}

// Writes psi before it looks at wrt, then returns the first or second derivative. DoubleDiff
// splits a pair code into lo and hi; a pair mixing the two kinds must have gamma or lambda in hi,
// or it ends in Bug.
double DiffPsi(ShapeFunction shape, const double* p, double x, double* psiOut, int16_t wrt) {
  const double fx = shape(NaN, x, p[0], p[1], solve, F);
  const double k = 1.0 - p[2] - p[3];
  if (psiOut != nullptr) *psiOut = p[2] + k * fx;
  int16_t lo = 0;
  int16_t hi = 0;
  if (!DoubleDiff(wrt, &lo, &hi)) {
    if (IsLocationOrScale(wrt)) return k * shape(NaN, x, p[0], p[1], derivative, wrt);
    if (wrt == GAMMA) return 1.0 - fx;
    if (wrt == LAMBDA) return -fx;
  } else if (IsAsymptote(hi)) {
    // psi is linear in gamma and lambda; d2psi / d(gamma or lambda) d theta = -dF/dtheta.
    if (IsAsymptote(lo)) return 0.0;
    return -shape(NaN, x, p[0], p[1], derivative, lo);
  } else if (IsLocationOrScale(lo) && IsLocationOrScale(hi)) {
    return k * shape(NaN, x, p[0], p[1], derivative, wrt);
  }
  Bug("DiffPsi(): illegal value for argument 'wrt'");
}

double* ExpectedValues(double* out, uint16_t n, const double* xs, ShapeFunction shape,
                       const double* p, const char* context) {
  CheckParams(shape, p, "error in %s", context);
  if (out == nullptr) out = New<double>(n > 0 ? n : 1);  // the host may refuse empty blocks
  const double k = 1.0 - p[2] - p[3];
  // With gamma = 0.5 and lambda = 0.02, k is 0.48, so F = 0.5 gives 0.74.
  for (uint16_t i = 0; i < n; ++i) out[i] = p[2] + k * shape(NaN, xs[i], p[0], p[1], solve, F);
  return out;
}

void ThresholdAndSlope(ShapeFunction shape, const double* p, double y, double* threshold,
                       double* slope, int16_t code, bool logSlopes) {
  const double a = p[0];
  const double b = p[1];
  double t = NaN;
  double s = NaN;
  int16_t lo = 0;
  int16_t hi = 0;
  const bool pair = DoubleDiff(code, &lo, &hi);
  auto value = [&](double* t0, double* s0) {
    *t0 = shape(y, NaN, a, b, solve, X);
    *s0 = shape(y, NaN, a, b, solve, DFDX);
  };
  if (code == VALUE) {
    value(&t, &s);
    if (logSlopes) s = kLn10 * t * s;
  } else if (!pair && IsLocationOrScale(code)) {
    t = shape(y, NaN, a, b, threshold_derivative, code);
    s = shape(y, NaN, a, b, slope_derivative, code);
    if (logSlopes) {  // d(ln10 t s) = ln10 (t ds + s dt)
      double t0, s0;
      value(&t0, &s0);
      s = kLn10 * (t0 * s + s0 * t);
    }
  } else if (pair ? IsAsymptote(lo) || IsAsymptote(hi) : IsAsymptote(code)) {
    // Gamma and lambda do not enter F, so the threshold and slope at a level of F do not move with
    // them.
    t = 0.0;
    s = 0.0;
  } else if (pair && IsLocationOrScale(lo) && IsLocationOrScale(hi)) {
    t = shape(y, NaN, a, b, threshold_derivative, code);
    s = shape(y, NaN, a, b, slope_derivative, code);
    if (logSlopes) {
      double t0, s0;
      value(&t0, &s0);
      const double dtLo = shape(y, NaN, a, b, threshold_derivative, lo);
      const double dsLo = shape(y, NaN, a, b, slope_derivative, lo);
      const double dtHi = shape(y, NaN, a, b, threshold_derivative, hi);
      const double dsHi = shape(y, NaN, a, b, slope_derivative, hi);
      // The product rule taken twice; s on the right is still the second derivative per x. When lo
      // and hi are the same parameter the two cross terms are equal and both count.
      s = kLn10 * (t0 * s + s0 * t + dtLo * dsHi + dtHi * dsLo);
    }
  }
  // Any other code leaves NaN in both outputs.
  if (threshold != nullptr) *threshold = t;
  // Either output may be null when the caller wants only the other.
  if (slope != nullptr) *slope = s;
}

}  // namespace kelvora
