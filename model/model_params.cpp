// Parameters of the model and the legality checks run before every fit and evaluation.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "model/model.h"
#include "model/prior.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace kelvora {

namespace {

constexpr uint16_t kLastParam = 3;

// In is_legal mode the code names the one argument under test, here the third; the zeros only fill
// the other slots.
bool IsLegalAlpha(ShapeFunction shape, double v) {
  return shape(0.0, 0.0, v, 0.0, is_legal, ALPHA) != 0.0;
}

bool IsLegalBeta(ShapeFunction shape, double v) {
  return shape(0.0, 0.0, 0.0, v, is_legal, BETA) != 0.0;
}

// Written so that a NaN passes.
bool OutsideUnitInterval(double v) { return v < 0.0 || v >= 1.0; }

// Tests one value against the shape or the unit interval, then against its own prior. The first
// failure ends the check, since VekError does not return.
void CheckParamValue(const Model* model, int i, const char* errorContext) {
  const ModelParam& param = model->params[i];
  const char* kind = param.free ? "start" : "fixed";
  const double v = param.value;
  if (i == ALPHA || i == BETA) {
    if (!(i == ALPHA ? IsLegalAlpha(model->shape, v) : IsLegalBeta(model->shape, v)))
      VekError("%s%s value %s = %lg is illegal for the %s function", errorContext, kind,
               param.name, v, FunctionName(model->shape));
  } else if (OutsideUnitInterval(v)) {
    VekError("%s%s value %s = %lg is illegal: must be in range [0, 1)", errorContext, kind,
             param.name, v);
  }
  if (param.prior.fn != nullptr) {
    double args[5];
    // Prior functions take a non-const argument array, so the const model hands them a copy.
    std::memcpy(args, param.prior.args, sizeof args);
    if (param.prior.fn(evaluate, args, v, 0) == 0.0)
      VekError("%s%s value %s = %lg is disallowed by the user-specified Bayesian constraint",
               errorContext, kind, param.name, v);
  }
}

// Both comparisons are false for a NaN, which therefore passes through unchanged.
void Clamp(double* v, double lo, double hi) {
  if (*v < lo) *v = lo;
  if (*v > hi) *v = hi;
}

}  // namespace

void InitParam(Model* model, int16_t index, const char* name) {
  // The cast lets one comparison reject both ends: an index of -1 becomes 65535, which is above 3.
  if (static_cast<uint16_t>(index) > kLastParam)
    Bug("InitParam(): illegal parameter index %hd - must be from 0 to %hd", index,
        static_cast<int16_t>(kLastParam));
  ModelParam& param = model->params[index];
  std::snprintf(param.name, sizeof param.name, "%s", name != nullptr ? name : "");
  param.free = true;
  SetPrior(&param.prior, nullptr, 0, nullptr);
  param.value = NaN;
  param.fitted = NaN;
}

// Leaves the prior in place; CheckModel is what drops the priors of fixed parameters.
void FixParam(Model* model, int16_t index, double value) {
  if (static_cast<uint16_t>(index) > kLastParam)
    Bug("FixParam(): parameter number must be from 0 to %d", kLastParam);
  model->params[index].value = value;
  model->params[index].free = false;
}

// The value set while the parameter was fixed stays and becomes its start value. A prior that
// CheckModel dropped in the meantime does not come back and has to be set again.
void FreeParam(Model* model, int16_t index) {
  if (static_cast<uint16_t>(index) > kLastParam)
    Bug("FreeParam(): parameter number must be from 0 to %d", kLastParam);
  model->params[index].free = true;
}

// Besides checking, this edits the model: it removes the tail-drift prior for the Weibull shape
// and the prior of each fixed parameter.
void CheckModel(Model* model, bool checkStart, const char* errorContext) {
  if (model->shape == nullptr) Bug("CheckModel() called with model->shape == NULL");
  if (model->tailDriftPrior.fn != nullptr) {
    if (model->shape == VekWeibull) {
      // Written as a negated equality so that a NaN is refused as well.
      if (!(model->xAtChance == 0.0))
        VekError("cannot apply MAX_TAIL_DRIFT constraint with X_AT_CHANCE = %lg\n"
                 "F(0) is always 0 for the Weibull function",
                 model->xAtChance);
      SetPrior(&model->tailDriftPrior, nullptr, 0, nullptr);  // F(0) = 0 holds already
    } else if (model->shape(0.0, model->xAtChance, 0.0, 0.0, is_legal, X) == 0.0) {
      VekError("X_AT_CHANCE value (%lg) is illegal for the %s function", model->xAtChance,
               FunctionName(model->shape));
    }
  }
  for (int i = 0; i <= kLastParam; ++i) {
    ModelParam& param = model->params[i];
    // Must come before CheckParamValue, or a fixed value would be tested against a prior that no
    // longer applies to it.
    if (!param.free) SetPrior(&param.prior, nullptr, 0, nullptr);
    if (checkStart || !param.free) CheckParamValue(model, i, errorContext);
  }
  const ModelParam& gamma = model->params[GAMMA];
  const ModelParam& lambda = model->params[LAMBDA];
  // Without checkStart a free parameter's value may still be the NaN from InitParam, so the sum is
  // tested only when both are fixed. A pair such as 0.5 and 0.5 is refused because it leaves psi
  // no height between its asymptotes.
  if ((checkStart || (!gamma.free && !lambda.free)) && gamma.value + lambda.value >= 1.0)
    VekError("%sstart values for %s and %s are illegal: %lg + %lg >= 1.0", errorContext,
             gamma.name, lambda.name, gamma.value, lambda.value);
}

bool CheckParams(ShapeFunction shape, const double* p, const char* format, ...) {
  // Each flag includes the ones before it, so the first false flag below names the first offending
  // parameter, and later parameters are not tested after a failure.
  const bool alphaOK = IsLegalAlpha(shape, p[0]);
  const bool betaOK = alphaOK && IsLegalBeta(shape, p[1]);
  const bool gammaOK = betaOK && !OutsideUnitInterval(p[2]);
  const bool lambdaOK = gammaOK && !OutsideUnitInterval(p[3]);
  if (lambdaOK && !(p[2] + p[3] >= 1.0)) return true;
  // The objective asks on every evaluation and wants only the verdict: the message is written
  // for callers that report it.
  if (format == nullptr) return false;

  char message[128];
  if (!alphaOK)
    std::snprintf(message, sizeof message, "alpha = %lg is illegal for the %s function", p[0],
                  FunctionName(shape));
  else if (!betaOK)
    std::snprintf(message, sizeof message, "beta = %lg is illegal for the %s function", p[1],
                  FunctionName(shape));
  else if (!gammaOK)
    std::snprintf(message, sizeof message, "gamma = %lg is outside the permissable range [0, 1)",
                  p[2]);
  else if (!lambdaOK)
    std::snprintf(message, sizeof message, "lambda = %lg is outside the permissable range [0, 1)",
                  p[3]);
  else
    std::snprintf(message, sizeof message, "illegal value gamma + lambda = %lg (must be < 1)",
                  p[2] + p[3]);

  char context[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(context, sizeof context, format, args);
  va_end(args);
  // A context that formats to nothing gets no colon, and the message then stands alone.
  const size_t used = std::strlen(context);
  if (used > 0) std::snprintf(context + used, sizeof context - used, ": ");
  VekError("%s%s", context, message);
}

double MakeLegal(ShapeFunction shape, int16_t wrt, double value) {
  const ValueRange legal = LegalRangeOf(shape, wrt);
  Clamp(&value, legal.lower, legal.upper);  // a NaN stays NaN
  return value;
}

// Works on range in place: puts the ends in order, pulls them inside the prior's support, then
// clamps to lo and hi. The last step comes last so that lo and hi win where they conflict with the
// prior.
void MakeLimitsLegal(double* range, const Prior* prior, double lo, double hi) {
  if (range[0] > range[1]) {
    const double swap = range[0];
    range[0] = range[1];
    range[1] = swap;
  }
  if (prior != nullptr && prior->fn != nullptr) {
    double args[5];
    std::memcpy(args, prior->args, sizeof args);
    // In support_limit mode the sign of x picks the end: -1 for the lower, 1 for the upper.
    double pl = prior->fn(support_limit, args, -1.0, 0);
    double pu = prior->fn(support_limit, args, 1.0, 0);
    // Keep clear of the ends of the prior's support, where a density may vanish.
    const double m = 0.02 * (pu - pl);
    // A support of [0, 1] gives m = 0.02 and limits of 0.02 and 0.98. With an infinite end m is
    // infinite too, and adding it would destroy the finite end, so such a support gets no margin.
    if (!detect_inf(m) && !detect_nan(m)) {
      pl += m;
      pu -= m;
    }
    // A single-point range outside the support goes to the middle rather than to the nearest edge:
    // 5 to 5 against a support of [0, 1] becomes 0.5 to 0.5. With one infinite end the finite end
    // is used instead.
    if (range[0] == range[1] && (range[0] < pl || range[0] > pu)) {
      double centre;
      if (!detect_inf(pl) && !detect_inf(pu))
        centre = (pl + pu) / 2.0;
      else if (detect_inf(pl))
        centre = pu;
      else
        centre = pl;
      range[0] = range[1] = centre;
    }
    Clamp(&range[0], pl, pu);
    Clamp(&range[1], pl, pu);
  }
  Clamp(&range[0], lo, hi);
  Clamp(&range[1], lo, hi);
}

}  // namespace kelvora
