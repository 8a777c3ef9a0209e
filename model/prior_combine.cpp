// The product of all priors of a model, and the derivatives of its logarithm.
#include <cstring>

#include "model/model.h"
#include "model/prior.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace kelvora {
namespace {

constexpr double kLn10 = 2.302585092994046;

double Density(const Prior& prior, double x) {
  double args[5];
  std::memcpy(args, prior.args, sizeof args);
  return prior.fn(evaluate, args, x, 0);
}

bool IsAsymptote(int16_t code) { return code == GAMMA || code == LAMBDA; }

}  // namespace

double Priors(const Model* model, const double* p, double* work, bool shiftSlope) {
  const ShapeFunction shape = model->shape;
  double local[4];
  double* w = work != nullptr ? work : local;
  std::memmove(w, p, 4 * sizeof(double));
  double t = NaN;
  double s = NaN;
  if (shiftSlope) {
    t = p[0];
    s = p[1];
    // A threshold or slope outside the shape's range has no (alpha, beta): the point is
    // forbidden, and translating it would trip the shape's argument guard.
    if (shape(0.0, 0.0, t, 0.0, is_legal, ALPHA) == 0.0 ||
        shape(0.0, 0.0, 0.0, s, is_legal, BETA) == 0.0)
      return 0.0;
    TranslateAB(shape, w, 0, model->logSlopes);
  }
  if (!CheckParams(shape, w, nullptr)) return 0.0;

  double P = 1.0;
  for (int i = 0; i < 4; ++i) {
    const Prior& prior = model->params[i].prior;
    if (prior.fn == nullptr) continue;
    P *= Density(prior, w[i]);
    if (P == 0.0) return 0.0;
  }
  if (model->tailDriftPrior.fn != nullptr) {
    P *= Density(model->tailDriftPrior, shape(NaN, model->xAtChance, w[0], w[1], solve, F));
    if (P == 0.0) return 0.0;
  }
  const bool wantShift = model->shiftPrior.fn != nullptr;
  const bool wantSlope = model->slopePrior.fn != nullptr;
  if ((wantShift || wantSlope) && !shiftSlope) t = shape(0.5, NaN, w[0], w[1], solve, X);
  if (wantShift) {
    if (shape(0.0, 0.0, t, 0.0, is_legal, ALPHA) == 0.0) return 0.0;
    P *= Density(model->shiftPrior, t);
    if (P == 0.0) return 0.0;
  }
  if (wantSlope) {
    if (!shiftSlope) s = shape(NaN, t, w[0], w[1], derivative, X);
    if (shape(s, 0.0, 0.0, 0.0, is_legal, DFDX) == 0.0) return 0.0;
    if (!shiftSlope) {  // in shift/slope form s is already in the units the prior uses
      if (model->cutPsi) s *= 1.0 - w[2] - w[3];
      if (model->logSlopes) s *= t * kLn10;
    }
    P *= Density(model->slopePrior, s);
  }
  return P == 0.0 ? 0.0 : P;  // never a negative zero
}

double DiffLogAllPriors(const Model* model, const double* p, int16_t wrt) {
  const ShapeFunction shape = model->shape;
  int16_t lo = 0;
  int16_t hi = 0;
  const bool second = DoubleDiff(wrt, &lo, &hi);
  if (lo < ALPHA || hi > LAMBDA) Bug("DiffLogAllPriors(): illegal value for argument 'wrt'");
  if (!model->params[lo].free || !model->params[hi].free) return 0.0;
  if (!CheckParams(shape, p, nullptr)) return NaN;

  double D = 0.0;
  // A prior on one parameter has no mixed second derivative.
  const Prior& own = model->params[lo].prior;
  if (own.fn != nullptr) {
    if (!second)
      D = DiffLogPrior(p[wrt], 1.0, &own);
    else if (lo == hi)
      D = Diff2LogPrior(p[lo], 1.0, 1.0, 0.0, &own);
  }

  const Prior* tail = &model->tailDriftPrior;
  if (tail->fn != nullptr && !IsAsymptote(lo) && !IsAsymptote(hi)) {
    const double x0 = model->xAtChance;
    const double f0 = shape(NaN, x0, p[0], p[1], solve, F);
    const double d = shape(NaN, x0, p[0], p[1], derivative, wrt);
    if (!second) {
      D += DiffLogPrior(f0, d, tail);
    } else {
      const double dLo = shape(NaN, x0, p[0], p[1], derivative, lo);
      const double dHi = shape(NaN, x0, p[0], p[1], derivative, hi);
      D += Diff2LogPrior(f0, dLo, dHi, d, tail);
    }
  }

  const Prior* shift = &model->shiftPrior;
  const Prior* slope = &model->slopePrior;
  if (shift->fn != nullptr || slope->fn != nullptr) {
    double t, s, dt, ds;
    ThresholdAndSlope(shape, p, 0.5, &t, &s, VALUE, model->logSlopes);
    ThresholdAndSlope(shape, p, 0.5, &dt, &ds, wrt, model->logSlopes);
    if (!second) {
      D += DiffLogPrior(t, dt, shift) + DiffLogPrior(s, ds, slope);
    } else {
      double dtLo, dsLo, dtHi, dsHi;
      ThresholdAndSlope(shape, p, 0.5, &dtLo, &dsLo, lo, model->logSlopes);
      ThresholdAndSlope(shape, p, 0.5, &dtHi, &dsHi, hi, model->logSlopes);
      D += Diff2LogPrior(t, dtLo, dtHi, dt, shift) + Diff2LogPrior(s, dsLo, dsHi, ds, slope);
    }
  }
  return D;
}

}  // namespace kelvora
