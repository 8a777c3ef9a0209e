// First steps of the simplex from the spread of plausible thresholds and slopes.
#include <cmath>

#include "fit/fitdriver.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace kelvora {

namespace {

constexpr double kLn10 = 2.302585092994046;

// NaN passes through unchanged because both comparisons are false, so callers must still test the
// result with Bad.
double ClampLegal(ShapeFunction shape, int16_t wrt, double v) {
  const ValueRange legal = LegalRangeOf(shape, wrt);
  if (v < legal.lower) v = legal.lower;
  if (v > legal.upper) v = legal.upper;
  return v;
}

bool Bad(double v) { return !std::isfinite(v); }

}  // namespace

// Turns p into a threshold and slope, nudges each both ways, and stores the resulting differences
// in the units of p; p itself is not modified.
void PsychSetSimplexSizes(FitContext& context, const double* p) {
  const DataSet* data = context.data;
  const ShapeFunction shape = context.model->shape;
  const bool shiftSlope = context.shiftSlope;
  double v[4] = {p[0], p[1], p[2], p[3]};
  const bool logSlopes = context.model->logSlopes;
  if (!shiftSlope) TranslateAB(shape, v, 1, logSlopes);
  double t = v[0], s = v[1];

  // With x from 1 to 6 the substitutes are t = 3.5 and s = 0.6.
  if (Bad(t) || shape(0, 0, t, 0, is_legal, ALPHA) == 0 || Bad(s) ||
      shape(s, 0, 0, 0, is_legal, DFDX) == 0) {
    double xMin = INF, xMax = -INF;
    for (uint16_t i = 0; i < data->nPoints; i++) {
      if (data->x[i] < xMin) xMin = data->x[i];
      if (data->x[i] > xMax) xMax = data->x[i];
    }
    // The sign is taken before s is overwritten, so a falling curve stays falling; a NaN slope
    // counts as rising.
    const bool negative = s < 0;
    t = (xMin + xMax) / 2;
    s = 3 / (xMax - xMin);
    if (negative) s = -s;
  }

  // A threshold step that moves F by about 0.01, and slopes 8% above and 1.6% below s.
  double tLo = ClampLegal(shape, ALPHA, t - 0.01 / s);
  double tHi = ClampLegal(shape, ALPHA, t + 0.01 / s);
  // For s = 0.5 these give 0.54 and 0.492.
  double sA = ClampLegal(shape, DFDX, s + 0.02 * (5 * s - s));
  double sB = ClampLegal(shape, DFDX, s + 0.02 * (s / 5 - s));
  // Clamping can push both ends onto the same limit, and a zero step would leave the simplex flat
  // in that direction.
  if (tLo == tHi || sA == sB || Bad(tLo) || Bad(tHi) || Bad(sA) || Bad(sB))
    VekError("failed to obtain a legal estimate of parameter variability to initialize the "
             "simplex search\ndata may be too poorly sampled, or have an illegal gradient for "
             "the chosen function shape");

  // Each solve varies one quantity and holds the other at its central estimate.
  if (!shiftSlope) {
    // GET_ALPHA and GET_BETA take dF/dx; a slope per log10 x is converted at t.
    const double perX = logSlopes ? kLn10 * t : 1.0;
    tLo = shape(0.5, 0, tLo, s / perX, solve, GET_ALPHA);
    tHi = shape(0.5, 0, tHi, s / perX, solve, GET_ALPHA);
    sA = shape(0.5, 0, t, sA / perX, solve, GET_BETA);
    sB = shape(0.5, 0, t, sB / perX, solve, GET_BETA);
  }

  double size = tHi - tLo;
  if (Bad(size)) size = 2 * (t - tLo);
  if (Bad(size)) size = 2 * (tHi - t);
  if (Bad(size)) VekError("the fitting engine could not determine a suitable scale for searching for ALPHA");
  context.simplexSizes[0] = size;

  // The step is signed: slopes 0.54 and 0.492 give -0.048 when shiftSlope is set.
  size = sB - sA;
  if (Bad(size)) size = 2 * (s - sA);
  if (Bad(size)) size = 2 * (sB - s);
  if (Bad(size)) VekError("the fitting engine could not determine a suitable scale for searching for BETA");
  context.simplexSizes[1] = size;

  // The last two parameters get fixed absolute steps, whatever the data or p.
  context.simplexSizes[2] = 0.004;
  context.simplexSizes[3] = 0.004;
}

}  // namespace kelvora
