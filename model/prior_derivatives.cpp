// First and second derivatives of the log of the prior product, in (alpha, beta, gamma, lambda).
#include "model/model.h"
#include "model/prior.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace kelvora {
namespace {

bool IsAsymptote(int16_t code) { return code == GAMMA || code == LAMBDA; }

// What the priors on derived quantities need, computed once for every entry.
struct DerivedTerms {
  // F at xAtChance and its derivatives in alpha and beta.
  double f0 = 0.0, dF[2] = {0.0, 0.0}, d2F[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  // The threshold and slope at F = 0.5 (the slope as the slope prior sees it) and their
  // derivatives in all four parameters.
  double t = 0.0, s = 0.0, dt[4] = {}, ds[4] = {}, d2t[4][4] = {}, d2s[4][4] = {};
};

void TailDriftTerms(const Model* model, const double* p, DerivedTerms* d) {
  const ShapeFunction shape = model->shape;
  const double x0 = model->xAtChance;
  d->f0 = shape(NaN, x0, p[0], p[1], solve, F);
  for (int16_t a = ALPHA; a <= BETA; a++) {
    d->dF[a] = shape(NaN, x0, p[0], p[1], derivative, a);
    for (int16_t b = ALPHA; b <= BETA; b++)
      d->d2F[a][b] = shape(NaN, x0, p[0], p[1], derivative, wrt_both(a, b));
  }
}

// The slope prior takes dF/dx at the threshold, per log10 x with log slopes (as
// ThresholdAndSlope gives it), times c = 1 - gamma - lambda when the cuts are on psi: then
// d(c S)/d theta = c dS/d theta, d(c S)/d gamma = d(c S)/d lambda = -S, and
// d2(c S)/d theta d gamma = -dS/d theta.
void ShiftAndSlopeTerms(const Model* model, const double* p, DerivedTerms* d) {
  const ShapeFunction shape = model->shape;
  ThresholdAndSlope(shape, p, 0.5, &d->t, &d->s, VALUE, model->logSlopes);
  for (int16_t a = 0; a < 4; a++) {
    ThresholdAndSlope(shape, p, 0.5, &d->dt[a], &d->ds[a], a, model->logSlopes);
    for (int16_t b = 0; b < 4; b++)
      ThresholdAndSlope(shape, p, 0.5, &d->d2t[a][b], &d->d2s[a][b], wrt_both(a, b),
                        model->logSlopes);
  }
  if (!model->cutPsi) return;
  const double c = 1.0 - p[2] - p[3];
  const double S = d->s;
  double dS[4];
  for (int a = 0; a < 4; a++) dS[a] = d->ds[a];
  d->s = c * S;
  for (int a = 0; a < 4; a++) {
    d->ds[a] = IsAsymptote(static_cast<int16_t>(a)) ? -S : c * dS[a];
    for (int b = 0; b < 4; b++) {
      const bool ea = IsAsymptote(static_cast<int16_t>(a)), eb = IsAsymptote(static_cast<int16_t>(b));
      d->d2s[a][b] = ea && eb ? 0.0 : ea ? -dS[b] : eb ? -dS[a] : c * d->d2s[a][b];
    }
  }
}

// One entry, d log P / d p_lo (first) or d2 log P / d p_lo d p_hi (second), each prior's term
// added in the same order as the product multiplies them.
double Entry(const Model* model, const double* p, const DerivedTerms& d, bool shiftAndSlope,
             int16_t lo, int16_t hi, bool second) {
  double D = 0.0;
  // A prior on one parameter has no mixed second derivative; a flat one has none at all
  // inside its range (outside it, the quotients are NaN).
  const Prior& own = model->params[lo].prior;
  const bool flatInside =
      own.fn == FlatPrior && p[lo] >= own.args[0] && p[lo] <= own.args[1];
  if (own.fn != nullptr && !flatInside && (!second || lo == hi)) {
    if (!second)
      D = DiffLogPrior(p[lo], 1.0, &own);
    else if (lo == hi)
      D = Diff2LogPrior(p[lo], 1.0, 1.0, 0.0, &own);
  }
  const Prior* tail = &model->tailDriftPrior;
  if (tail->fn != nullptr && !IsAsymptote(lo) && !IsAsymptote(hi)) {
    if (!second)
      D += DiffLogPrior(d.f0, d.dF[lo], tail);
    else
      D += Diff2LogPrior(d.f0, d.dF[lo], d.dF[hi], d.d2F[lo][hi], tail);
  }
  const Prior* shift = &model->shiftPrior;
  const Prior* slope = &model->slopePrior;
  if (shiftAndSlope && (shift->fn != nullptr || slope->fn != nullptr)) {
    if (!second)
      D += DiffLogPrior(d.t, d.dt[lo], shift) + DiffLogPrior(d.s, d.ds[lo], slope);
    else
      D += Diff2LogPrior(d.t, d.dt[lo], d.dt[hi], d.d2t[lo][hi], shift) +
           Diff2LogPrior(d.s, d.ds[lo], d.ds[hi], d.d2s[lo][hi], slope);
  }
  return D;
}

}  // namespace

void DiffLogPriors(const Model* model, const double* p, bool shiftAndSlope, LogPriorDerivatives* out) {
  DerivedTerms d;
  const bool tail = model->tailDriftPrior.fn != nullptr;
  const bool derived =
      shiftAndSlope && (model->shiftPrior.fn != nullptr || model->slopePrior.fn != nullptr);
  if (tail) TailDriftTerms(model, p, &d);
  if (derived) ShiftAndSlopeTerms(model, p, &d);
  // Without priors on derived quantities only the diagonal can hold anything: each
  // parameter's own prior.
  for (int16_t i = 0; i < 4; i++) {
    out->gradient[i] = Entry(model, p, d, shiftAndSlope, i, i, false);
    for (int16_t j = 0; j < 4; j++)
      out->hessian[i][j] = i != j && !tail && !derived
                               ? 0.0
                               : Entry(model, p, d, shiftAndSlope, i < j ? i : j, i < j ? j : i, true);
  }
}

double DiffLogAllPriors(const Model* model, const double* p, int16_t wrt) {
  int16_t lo = 0;
  int16_t hi = 0;
  const bool second = DoubleDiff(wrt, &lo, &hi);
  if (lo < ALPHA || hi > LAMBDA) Bug("DiffLogAllPriors(): illegal value for argument 'wrt'");
  if (!model->params[lo].free || !model->params[hi].free) return 0.0;
  if (!CheckParams(model->shape, p, nullptr)) return NaN;
  LogPriorDerivatives all;
  DiffLogPriors(model, p, true, &all);
  return second ? all.hessian[lo][hi] : all.gradient[lo];
}

}  // namespace kelvora
