// Alpha and beta from a weighted straight line through the linearised data.
#include <cmath>

#include "fit/guess.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {

namespace {

const char* SignWord(double v) {
  if (v > 0) return "positive";
  if (v < 0) return "negative";
  return "zero";
}

}  // namespace

void TransformedRegression(uint16_t n, const double* x, const double* pHat, const double* nT,
                           ShapeFunction shape, double* alpha, double* beta, double gamma,
                           double lambda, const char* errorContext) {
  const double k = 1 - gamma - lambda;
  const uint32_t size = n ? n : 1;  // the registry refuses empty blocks
  double* tx = New<double>(size);
  double* ty = New<double>(size);
  double* wt = New<double>(size);

  // F = (pHat - gamma) / k; only blocks strictly inside (0, 1) can be linearised.
  uint16_t kept = 0;
  bool low = false, high = false;
  for (uint16_t j = 0; j < n; j++) {
    const double f = (pHat[j] - gamma) / k;
    if (f <= 0 || f >= 1) continue;
    tx[kept] = shape(0, x[j], 0, 0, transform, X);
    ty[kept] = shape(f, 0, 0, 0, transform, F);
    wt[kept] = nT[j];
    if (f <= 0.4) low = true;
    if (f >= 0.6) high = true;
    kept++;
  }

  bool accepted = false;
  double slopeSign = NaN;  // of the beta that the final test judges
  double m = NaN, c = NaN;
  if (kept > 2 && low && high) {
    WeightedLinearRegression(kept, tx, ty, wt, &m, &c);
    *alpha = shape(0, 0, c, m, transform, GET_ALPHA);
    *beta = shape(0, 0, c, m, transform, GET_BETA);
    accepted = shape(0, 0, *alpha, 0, is_legal, ALPHA) != 0;
    slopeSign = *beta;
  }

  // The raw line through (x, pHat), rescaled to the range of F.
  double mR, cR;
  WeightedLinearRegression(n, x, pHat, nT, &mR, &cR);
  mR = mR / k;
  cR = (cR - gamma) / k;

  if (!(accepted && (kept == n || m / mR > 0))) {
    double t = (0.5 - cR) / mR;
    if (shape(0, t, 0, 0, is_legal, X) == 0) t = median(n, x);
    // The threshold is also the location handed to the shape's solver, which may demand more
    // than a legal x (the Weibull's x may be 0, its threshold may not): data that leave no
    // such threshold, every block at x = 0 for example, give no line to start from. (A NaN
    // passes the solver's guard and fails below.)
    if (!std::isnan(t) && shape(0, 0, t, 0, is_legal, ALPHA) == 0)
      VekError("transformed regression failed");
    double s = 5 * mR;
    const ValueRange legal = LegalRangeOf(shape, DFDX);
    const double lo = legal.lower, hi = legal.upper;
    if (s <= lo) s = lo + EPS;
    if (s >= hi) s = hi - EPS;
    *alpha = shape(0.5, 0, t, s, solve, GET_ALPHA);
    *beta = shape(0.5, 0, t, s, solve, GET_BETA);
    if (!std::isfinite(*alpha)) *alpha = t;
    if (!std::isfinite(*beta)) VekError("transformed regression failed");
    slopeSign = s;
  }
  Destroy(tx);
  Destroy(ty);
  Destroy(wt);

  if (shape(0, 0, 0, *beta, is_legal, BETA) == 0)
    VekError("%scannot estimate a legal slope parameter for the %s function:\napparent %s slope",
             errorContext, FunctionName(shape), SignWord(slopeSign));
}

}  // namespace kelvora
