// The product of all priors of a model.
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

}  // namespace kelvora
