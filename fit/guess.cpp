// Start values for the fit: data checks, transformed regression, search ranges, grid search.
#include "fit/guess.h"

#include <algorithm>
#include <cmath>

#include "fit/objective.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {

namespace {

constexpr double kLn10 = 2.302585092994046;

double Clamp(double v, const double* range) {
  if (v < range[0]) v = range[0];
  if (v > range[1]) v = range[1];
  return v;
}

void LegalRange(ShapeFunction shape, int16_t wrt, double* lo, double* hi) {
  const ValueRange legal = LegalRangeOf(shape, wrt);
  *lo = legal.lower;
  *hi = legal.upper;
}

// gamma or lambda: held fixed in the working model at its guess, or at its fixed value.
double HoldAtGuess(Model* M, int16_t i, double guess) {
  ModelParam& param = M->params[i];
  if (!param.free) return param.value;
  double range[2] = {guess, guess};
  MakeLimitsLegal(range, &param.prior, 0, 1);
  FixParam(M, i, range[0]);
  return range[0];
}

const char* SignWord(double v) {
  if (v > 0) return "positive";
  if (v < 0) return "negative";
  return "zero";
}

// Checks the blocks (whole, non-negative counts, each with trials, sorted by x) and fills the
// observed proportions and trial counts; returns the smallest positive spacing of x.
double ObservedProportions(const DataSet* data, double* pHat, double* nT,
                           const char* errorContext) {
  double h = 0;
  for (uint16_t i = 0; i < data->nPoints; i++) {
    const double r = data->nRight[i], w = data->nWrong[i];
    if (r > std::floor(r) || w > std::floor(w))
      VekError("%sdata set contains illegal non-integer numbers of correct or incorrect trials",
               errorContext);
    if (r < 0 || w < 0)
      VekError("%sdata set contains illegal negative numbers of correct or incorrect trials",
               errorContext);
    if (r == 0 && w == 0) VekError("%sdata set contains points with 0 observations", errorContext);
    const double dx = i == 0 ? 0 : data->x[i] - data->x[i - 1];
    if (h == 0)
      h = dx;
    else if (dx > 0 && dx < h)
      h = dx;
    if (dx < 0) Bug("data set must be sorted before being passed to GuessParams()");
    pHat[i] = r / (r + w);
    nT[i] = r + w;
  }
  return h;
}

// Where the threshold and the slope at F = 0.5 are searched for, from the regression's
// estimates and the spread of the stimulus values.
struct ShiftSlopeRanges {
  double shift[2];     // threshold
  double perX[2];      // slope per unit of x
  double slope[2];     // slope in the model's units (per log10 x with log slopes)
  double threshold;    // the regression's threshold, within `shift`
  double slopeAtThreshold;  // the regression's slope, within `slope`
};

ShiftSlopeRanges SearchRanges(Model& M, double x0, double x1, double xm, double h, double a,
                              double b, const char* errorContext) {
  const ShapeFunction shape = M.shape;
  ShiftSlopeRanges r{};
  const double t0 = shape(0.5, 0, a, b, solve, X);
  double s0 = shape(0.5, 0, a, b, solve, DFDX);

  if (M.tailDriftPrior.fn && ((s0 > 0 && M.xAtChance > x0) || (s0 < 0 && x1 > M.xAtChance)))
    VekError("%stail drift limitation is inappropriate for the data:\nthere are data the wrong "
             "side of x_at_chance, judging from their overall gradient",
             errorContext);

  double legalLo, legalHi;
  r.shift[0] = x0 - (xm - x0);
  r.shift[1] = x1 + (x1 - xm);
  LegalRange(shape, ALPHA, &legalLo, &legalHi);
  MakeLimitsLegal(r.shift, &M.shiftPrior, legalLo, legalHi);
  r.threshold = Clamp(t0, r.shift);

  if (shape(s0, 0, 0, 0, is_legal, DFDX) == 0)
    VekError("%scannot estimate a legal gradient for the %s function:\napparent %s slope",
             errorContext, FunctionName(shape), SignWord(s0));

  // Slopes from a tenth of a rise over the whole x range to a full rise over half the
  // smallest spacing.
  double* D = r.perX;
  if (s0 < 0) {
    D[0] = -0.1 / (x1 - x0);
    D[1] = -2 / h;
  } else {
    D[0] = 0.1 / (x1 - x0);
    D[1] = 2 / h;
  }
  LegalRange(shape, DFDX, &legalLo, &legalHi);
  MakeLimitsLegal(D, nullptr, legalLo, legalHi);

  double* Dp = r.slope;
  const double* Sr = r.shift;
  Dp[0] = D[0];
  Dp[1] = D[1];
  if (M.logSlopes) {
    // A slope per log10 x at threshold t is ln(10) t times the slope per x.
    double products[4] = {Sr[0] * D[0] * kLn10, Sr[0] * D[1] * kLn10, Sr[1] * D[0] * kLn10,
                          Sr[1] * D[1] * kLn10};
    Dp[0] = *std::min_element(products, products + 4);
    Dp[1] = *std::max_element(products, products + 4);
    if (Sr[0] <= 0 && 0 <= Sr[1]) {
      Dp[0] = std::min(Dp[0], 0.0);
      Dp[1] = std::max(Dp[1], 0.0);
    }
    s0 = s0 * kLn10 * r.threshold;
  }
  MakeLimitsLegal(Dp, &M.slopePrior, -INF, INF);
  r.slopeAtThreshold = Clamp(s0, Dp);
  return r;
}

// A fixed threshold or slope puts the model in shift-and-slope form with that value held.
void HoldFixedShiftAndSlope(Model& M, ShiftSlopeRanges& r) {
  if (!std::isnan(M.fixSlope)) {
    FixParam(&M, 1, M.fixSlope);
    r.slope[0] = r.slope[1] = M.fixSlope;
    M.shiftSlopeForm = true;
  }
  if (!std::isnan(M.fixShift)) {
    FixParam(&M, 0, M.fixShift);
    r.shift[0] = r.shift[1] = M.fixShift;
    M.shiftSlopeForm = true;
  }
}

// The range of beta that gives the slopes of the range at the regression's threshold.
void BetaRange(Model& M, const ShiftSlopeRanges& r, double* lo, double* hi) {
  if (!M.params[1].free) {
    *lo = *hi = M.params[1].value;
    return;
  }
  const ShapeFunction shape = M.shape;
  double range[2];
  for (int e = 0; e < 2; e++) {
    double v = r.slope[e];
    if (M.logSlopes) v /= kLn10 * r.threshold;
    v = Clamp(v, r.perX);
    range[e] = shape(0.5, 0, r.threshold, v, solve, GET_BETA);
  }
  if (range[0] > range[1]) std::swap(range[0], range[1]);
  double legalLo, legalHi;
  LegalRange(shape, BETA, &legalLo, &legalHi);
  MakeLimitsLegal(range, &M.params[1].prior, legalLo, legalHi);
  if (range[0] == range[1]) FixParam(&M, 1, range[0]);
  *lo = range[0];
  *hi = range[1];
}

// The range of alpha that puts the threshold anywhere in its range at the regression's slope.
void AlphaRange(Model& M, const ShiftSlopeRanges& r, double* lo, double* hi) {
  if (!M.params[0].free) {
    *lo = *hi = M.params[0].value;
    return;
  }
  const ShapeFunction shape = M.shape;
  double range[2];
  for (int e = 0; e < 2; e++) {
    double s = r.slopeAtThreshold;
    if (M.logSlopes) s /= kLn10 * r.shift[e];
    s = Clamp(s, r.perX);
    range[e] = shape(0.5, 0, r.shift[e], s, solve, GET_ALPHA);
  }
  range[0] = std::min(r.shift[0], range[0]);
  range[1] = std::max(r.shift[1], range[1]);
  double legalLo, legalHi;
  LegalRange(shape, ALPHA, &legalLo, &legalHi);
  MakeLimitsLegal(range, &M.params[0].prior, legalLo, legalHi);
  if (range[0] == range[1]) FixParam(&M, 0, range[0]);
  *lo = range[0];
  *hi = range[1];
}

// The box the grid search covers: threshold and slope, or alpha and beta, with gamma and
// lambda held at their guesses.
void SearchBox(Model& M, const ShiftSlopeRanges& r, double gammaGuess, double lambdaGuess,
               double* lo, double* hi, const char* errorContext) {
  if (M.shiftSlopeForm) {
    lo[0] = r.shift[0];
    hi[0] = r.shift[1];
    lo[1] = r.slope[0];
    hi[1] = r.slope[1];
    for (int i = 0; i < 2; i++)
      if (M.params[i].free && lo[i] == hi[i] && std::isfinite(lo[i])) FixParam(&M, i, lo[i]);
  } else {
    BetaRange(M, r, &lo[1], &hi[1]);
    AlphaRange(M, r, &lo[0], &hi[0]);
  }
  lo[2] = hi[2] = gammaGuess;
  lo[3] = hi[3] = lambdaGuess;
  // Data whose x values all coincide, or lie so close together or so far out that the
  // ranges above overflow, leave a parameter nothing finite to search.
  for (int i = 0; i < 2; i++) {
    if (!M.params[i].free || (lo[i] < hi[i] && std::isfinite(lo[i]) && std::isfinite(hi[i])))
      continue;
    const char* name = M.shiftSlopeForm ? (i == 0 ? "shift" : "slope") : M.params[i].name;
    VekError("%sthe stimulus values of the data set give %s no finite range to search",
             errorContext, name);
  }
}

}  // namespace

uint64_t GuessParams(const DataSet* data, Model* model, const char* errorContext) {
  Model M = *model;
  const ShapeFunction shape = M.shape;
  const uint16_t n = data->nPoints;
  if (n == 0) VekError("%sdata set contains no points!!", errorContext);
  double* pHat = New<double>(n);
  double* nT = New<double>(n);
  const double h = ObservedProportions(data, pHat, nT, errorContext);

  const double x0 = data->x[0], x1 = data->x[n - 1], xm = median(n, data->x);
  if (shape(0, x0, 0, 0, is_legal, X) == 0 || shape(0, x1, 0, 0, is_legal, X) == 0)
    VekError("%sreceived illegal x values for use with %s function", errorContext,
             FunctionName(shape));

  const double lambdaGuess = HoldAtGuess(&M, 3, M.guess.estimateLambda);
  const double gammaGuess = HoldAtGuess(&M, 2, M.guess.estimateGamma);

  double a, b;
  TransformedRegression(n, data->x, pHat, nT, shape, &a, &b, gammaGuess, lambdaGuess,
                        errorContext);
  Destroy(pHat);
  Destroy(nT);

  ShiftSlopeRanges ranges = SearchRanges(M, x0, x1, xm, h, a, b, errorContext);
  HoldFixedShiftAndSlope(M, ranges);
  double lo[4], hi[4];
  SearchBox(M, ranges, gammaGuess, lambdaGuess, lo, hi, errorContext);

  // M is this function's own copy of the model, with the asymptotes held at their guesses.
  FitContext mesh{data, &M, M.shiftSlopeForm};
  CheckModel(&M, false, errorContext);
  MagicMesh(&M, M.guess.meshResolution, M.guess.meshIterations, lo, hi, SearchObjective, &mesh);
  double v[4];
  for (int i = 0; i < 4; i++) v[i] = M.params[i].fitted;
  const bool forbidden = detect_inf(NegLogPosterior(mesh, v));
  if (forbidden)
    VekError("guess procedure failed to find an approximate parameter set:\npossibly the "
             "user-supplied Bayesian priors constrain the fit\ntoo tightly for these data, or "
             "the priors may be mutually exclusive");
  if (M.shiftSlopeForm) TranslateAB(shape, v, 0, M.logSlopes);
  for (int i = 0; i < 4; i++) {
    model->params[i].value = v[i];
    model->params[i].fitted = NaN;
  }
  return mesh.evaluations;
}

}  // namespace kelvora
