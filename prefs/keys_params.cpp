// Keys of the four parameters and of shift and slope: flat limits, priors, fixed values,
// their defaults and the shift/slope form.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/model.h"
#include "model/prior.h"
#include "prefs/batch_chars.h"
#include "prefs/keys.h"
#include "runtime/errors.h"
#include "runtime/keyword.h"
#include "runtime/numeric.h"

namespace kelvora {

namespace {

// Handles six groups of three keys, where a key's distance from the first one gives the parameter
// and its role: limits, prior or fixed value. Limits are stored as a flat prior, so both forms end
// in the same Prior, and giving both for one parameter is an error whichever is read first.
// Parameters 0 to 3 are entries of the model's params array; 4 and 5 are shift and slope, with
// fields of their own. These are settled at the last key of the last group, when the other
// parameters are complete.
constexpr int kShift = 4;
constexpr int kSlope = 5;

// p must be 0 to 5, since any value other than shift and slope indexes params directly.
Prior* TargetPrior(Model* model, int p) {
  if (p == kShift) return &model->shiftPrior;
  if (p == kSlope) return &model->slopePrior;
  return &model->params[p].prior;
}

void ApplyFix(PrefsState& s, int p, double v) {
  CheckValue(v, KeyName(FixParamKey(p)), -INF, INF, false, true, false);
  if (p == kShift) {
    s.model->fixShift = v;
  } else if (p == kSlope) {
    // Shift and slope are only recorded here, NaN included; FinishShiftSlope applies them once
    // alpha and beta can be checked.
    s.model->fixSlope = v;
  } else if (!std::isnan(v)) {
    // NaN as the fixed value of a model parameter leaves that parameter as it was.
    FixParam(s.model, static_cast<int16_t>(p), v);
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// gamma and lambda are probabilities below 1: a prior that reaches beyond 1 would pull the
// search to where the model is not defined, so it is refused in the user's own words.
void CheckAsymptotePrior(PrefsState& s, int p, const Prior* prior, const char* key,
                         const char* value, uint32_t length) {
  double args[5];
  // The prior function works on a copy, so the query cannot change the stored arguments.
  std::memcpy(args, prior->args, sizeof args);
  const double upper = prior->fn(support_limit, args, 1.0, 0);
  // Only a finite limit above 1 is refused: 1.2 is an error, exactly 1 passes, and so does a prior
  // whose support has no end.
  if (upper > 1.0 && std::isfinite(upper))
    VekError("%s %.*s: the prior reaches %lg, but %s must stay below 1", key,
             static_cast<int>(std::min<uint32_t>(length, 60)), value, upper,
             s.model->params[p].name);
}

void ReadPrior(PrefsState& s, int p, const char* value, uint32_t length) {
  const char* key = KeyName(ParamPriorKey(p));
  // ReadParamKey makes the opposite test, so the conflict is found in either order of the entries.
  if (s.read[ParamLimitsKey(p)])
    VekError("%s: cannot use _PRIOR and _LIMITS simultaneously on the same parameter", key);

  // The kind word: a leading minus sign is allowed ("-gaussian 0 1"), the numbers follow.
  char kind[kWordSize];
  uint32_t i = 0;
  uint32_t n = 0;
  while (i < length && value[i] == '-') i++;
  // A digit or a point also ends the word, so "beta2 3" splits into "beta" and "2 3". The last
  // test keeps room for the terminator.
  while (i < length && !IsBlank(value[i]) && !IsDigit(value[i]) && value[i] != '.' &&
         n < kWordSize - 1)
    kind[n++] = value[i++];
  kind[n] = '\0';
  while (i < length && IsBlank(value[i])) i++;
  if (n == 0) VekError("%s: no functional form supplied", key);

  // Arguments that are not supplied stay 0, and count tells how many were.
  double args[5] = {0, 0, 0, 0, 0};
  uint32_t count = 0;
  ReadDoubles(value + i, length - i, args, &count, 0, 5, key);
  const int16_t form = MatchString(key, kind, false, true, true, 6, "none", "flat", "cosine",
                                   "beta", "Gaussian", "fixed");
  Prior* prior = TargetPrior(s.model, p);
  // Indexed by form - 1, so the order must follow the words given to MatchString. "fixed" is
  // number 6 and has no entry, because it is handled by the default branch.
  static const PriorFunction kKinds[] = {nullptr, FlatPrior, CosinePrior, BetaPrior,
                                         GaussianPrior};
  switch (form) {
    case 1:
      SetPrior(prior, nullptr, 0, nullptr);
      if (count > 0) VekWarning("ignoring redundant numeric arguments to %s -none", key);
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      SetPrior(prior, kKinds[form - 1], static_cast<uint16_t>(count), args);
      // This follows SetPrior because it asks the stored function for its upper limit.
      if (p == GAMMA || p == LAMBDA) CheckAsymptotePrior(s, p, prior, key, value, length);
      break;
    default:
      // "fixed v" is the entry FIX_NAME v in another spelling: it sets no prior.
      if (count != 1) VekError("%s with option \"fixed\" should have 1 numeric argument", key);
      SetPrior(prior, nullptr, 0, nullptr);
      // Clearing the flag makes the finisher treat the prior as not given.
      s.read[ParamPriorKey(p)] = false;
      // A FIX_ entry already met keeps its value, in line with the walk's rule that the first one
      // counts. Otherwise the flag is set, so a later one is skipped.
      if (!s.read[FixParamKey(p)]) {
        s.read[FixParamKey(p)] = true;
        ApplyFix(s, p, args[0]);
      }
      break;
  }
}

// Defaults of the model's priors and fixed values, and the switch to shift and slope.
void FinishShiftSlope(Model* model) {
  // NaN marks a value that was not given; with neither present the model keeps its alpha and beta
  // form.
  if (std::isnan(model->fixShift) && std::isnan(model->fixSlope)) {
    model->shiftSlopeForm = false;
    return;
  }
  // Both checks must precede the FixParam calls below, which act on the same two parameters.
  if (!model->params[ALPHA].free || !model->params[BETA].free)
    VekError("cannot use FIX_SHIFT or FIX_SLOPE in conjunction with FIX_ALPHA or FIX_BETA");
  // ALPHA_LIMITS and BETA_LIMITS are caught as well, since limits are stored as a prior function.
  if (model->params[ALPHA].prior.fn != nullptr || model->params[BETA].prior.fn != nullptr)
    VekError("cannot use FIX_SHIFT or FIX_SLOPE in conjunction with ALPHA_PRIOR or BETA_PRIOR");
  // The alpha entry carries the shift and the beta entry the slope from here on. Either may be
  // fixed without the other.
  if (!std::isnan(model->fixShift)) FixParam(model, ALPHA, model->fixShift);
  if (!std::isnan(model->fixSlope)) FixParam(model, BETA, model->fixSlope);
  model->shiftSlopeForm = true;
}

}  // namespace

void ReadParamKey(PrefsState& s, int key, const char* value, uint32_t length) {
  // BETA_PRIOR lies 4 keys after ALPHA_LIMITS, which gives p = 1 and role = 1.
  const int p = (key - kParamKeys) / 3;
  const int role = (key - kParamKeys) % 3;
  if (role == 0) {
    if (s.read[ParamPriorKey(p)])
      VekError("%s: cannot use _PRIOR and _LIMITS simultaneously on the same parameter",
               KeyName(key));
    double limits[2];
    ReadDoubles(value, length, limits, nullptr, 2, 2, KeyName(key));
    SetPrior(TargetPrior(s.model, p), FlatPrior, 2, limits);
  } else if (role == 1) {
    ReadPrior(s, p, value, length);
  } else {
    ApplyFix(s, p, ReadScalar(value, length, KeyName(key)));
  }
}

void FinishParamKey(PrefsState& s, int key) {
  const int p = (key - kParamKeys) / 3;
  const int role = (key - kParamKeys) % 3;
  Model* model = s.model;
  static const double kLapseRange[2] = {0.0, 0.05};
  // Limits need no finishing of their own; a missing prior is handled under the prior key.
  if (role == 1) {
    if (s.read[ParamLimitsKey(p)] || s.read[ParamPriorKey(p)]) return;
    // This flag records that an entry was present, so FIX_LAMBDA with NaN also suppresses the
    // default range and leaves lambda without a prior.
    const bool fixGiven = s.read[FixParamKey(p)];
    if ((p == GAMMA && model->nIntervals == 1 && !fixGiven) || (p == LAMBDA && !fixGiven))
      SetPrior(TargetPrior(model, p), FlatPrior, 2, kLapseRange);
  } else if (role == 2) {
    if (!s.read[key]) {
      // With several intervals gamma is the chance rate, for example 0.5 for two. With one
      // interval it stays free and has the default range from the branch above.
      if (p == GAMMA && model->nIntervals > 1) FixParam(model, GAMMA, 1.0 / model->nIntervals);
      if (p == kShift) model->fixShift = NaN;
      if (p == kSlope) model->fixSlope = NaN;
    }
    // FIX_SLOPE is the last parameter key, so fixShift has its final value, or NaN, by now.
    if (p == kSlope) FinishShiftSlope(model);
  }
}

}  // namespace kelvora
