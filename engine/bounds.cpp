/*
 * Finds estimates that sit on a limit set by a prior or by the fit's search, and words the message
 * about them. PriorBounds gathers the limits of a model and its data; Side then tries the
 * parameter's own prior, the prior on the threshold or slope at F = 0.5, and the steepness guard,
 * and the first match decides. AtBound gives that side alone, while FlagBounds adds the bound and
 * the value that BoundMessage prints. NaN stands for no bound, and the tests take it as no match.
 */
#include "engine/bounds.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "fit/psychometric_cost.h"
#include "model/prior.h"

namespace kelvora {

namespace {

const char* const kNames[4] = {"alpha", "beta", "gamma", "lambda"};

// Another prior function, or a null one, gives false, and callers then do not ask it for its
// support.
bool Confines(PriorFunction fn) {
  return fn == FlatPrior || fn == CosinePrior || fn == BetaPrior;
}

std::string Number(double v) {
  std::ostringstream out;
  out.precision(6);
  out << v;
  return out.str();
}

// The guard the fit's search stops beta at, on each side of zero (SearchRangeOf with the
// collated data, as the fit sees them).
void GuardBounds(const Model* model, const DataSet* data, Bounds* b) {
  // With fewer than two points or a fixed beta the guard stays NaN on both sides.
  if (data == nullptr || data->nPoints < 2 || !model->params[BETA].free) return;
  DataSet collated = {0, nullptr, nullptr, nullptr};
  CollateData(&collated, data, nullptr);
  for (int side = 0; side < 2; ++side) {
    const double p[4] = {kNoBound, side == 0 ? 1.0 : -1.0, kNoBound, kNoBound};
    const SearchRange range = SearchRangeOf(&collated, model, false, p);
    // A range that comes from a prior is no guard. The loop is left with a break, not a return, so
    // that the collated copy is still disposed of.
    if (range.fromPrior[BETA]) break;
    if (std::isfinite(range.lower[BETA])) b->guardLower[side] = range.lower[BETA];
    if (std::isfinite(range.upper[BETA])) b->guardUpper[side] = range.upper[BETA];
  }
  DisposeDataSet(&collated);
}

// Whether `value` lies within kBoundTolerance of `guard` (a bound on beta's steep side),
// or beyond it.
bool OnGuard(double value, double guard, bool upper) {
  if (!std::isfinite(value) || !std::isfinite(guard)) return false;
  // A guard has no width to take a share of, so the margin is a share of its size: for an upper
  // guard of 88.4 it is 0.884, and 87.6 counts as on it.
  const double margin = kBoundTolerance * std::fabs(guard);
  return upper ? value >= guard - margin : value <= guard + margin;
}

// The threshold ([0]) and slope ([1]) at F = 0.5 of the estimates, in the units of their
// priors.
void DerivedValues(const Bounds& b, const double est[4], double out[2]) {
  out[0] = out[1] = kNoBound;
  if (b.shape == nullptr) return;
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(est[i])) return;
  ThresholdAndSlope(b.shape, est, 0.5, &out[0], &out[1], VALUE, b.logSlopes);
  // Turns the slope of F into that of psi: with gamma 0.5 and lambda 0.02 the factor is 0.48, so
  // 0.2 becomes 0.096.
  if (b.cutPsi) out[1] *= 1.0 - est[2] - est[3];
}

}  // namespace

Bounds PriorBounds(const Model* model, const DataSet* data) {
  Bounds b;
  b.slopeForm = model->shiftSlopeForm;
  GuardBounds(model, data, &b);
  const Prior* derived[2] = {&model->shiftPrior, &model->slopePrior};
  for (int k = 0; k < 2; ++k) {
    if (!Confines(derived[k]->fn) || !model->params[k].free) continue;
    double args[5];
    std::memcpy(args, derived[k]->args, sizeof args);
    b.derivedLower[k] = derived[k]->fn(support_limit, args, -1.0, 0);
    b.derivedUpper[k] = derived[k]->fn(support_limit, args, 1.0, 0);
    // Set only when a prior on the threshold or slope confines it; with a null shape DerivedValues
    // leaves both values NaN.
    b.shape = model->shape;
  }
  b.logSlopes = model->logSlopes;
  // In shift/slope form the slope is already in the prior's units.
  b.cutPsi = model->cutPsi && !model->shiftSlopeForm;
  for (int i = 0; i < 4; ++i) {
    b.lower[i] = b.upper[i] = std::numeric_limits<double>::quiet_NaN();
    const ModelParam& p = model->params[i];
    // In shift/slope form the first two parameters keep NaN here, since their priors are the
    // derived ones read above.
    if (!p.free || !Confines(p.prior.fn) || (model->shiftSlopeForm && i < 2)) continue;
    double args[5];
    std::memcpy(args, p.prior.args, sizeof args);
    b.lower[i] = p.prior.fn(support_limit, args, -1.0, 0);
    b.upper[i] = p.prior.fn(support_limit, args, 1.0, 0);
  }
  return b;
}

std::string AtBound(double value, double lower, double upper) {
  if (!std::isfinite(value) || !std::isfinite(lower) || !std::isfinite(upper)) return "";
  // For a prior on [0, 0.05] the margin is 0.0005: 0.0496 is on the upper bound, 0.0003 on the
  // lower, 0.02 on neither. A range of zero width gives "lower" for its one value.
  const double margin = kBoundTolerance * (upper - lower);
  if (value <= lower + margin) return "lower";
  if (value >= upper - margin) return "upper";
  return "";
}

namespace {

// The side and the kind of the bound parameter p of the estimates is on.
std::string Side(const Bounds& bounds, const double est[4], int p, int* derived) {
  *derived = 0;
  std::string side = AtBound(est[p], bounds.lower[p], bounds.upper[p]);
  // Gamma and lambda have neither a derived prior nor a guard, so only their own prior counts.
  if (!side.empty() || p > BETA) return side;
  double values[2];
  DerivedValues(bounds, est, values);
  side = AtBound(values[p], bounds.derivedLower[p], bounds.derivedUpper[p]);
  if (!side.empty()) {
    *derived = p + 1;
    return side;
  }
  if (p != BETA || !std::isfinite(est[p])) return side;
  // Picks the guard's side by the sign of beta: 0 for an increasing F, 1 for a decreasing one.
  const int sign = est[p] < 0 ? 1 : 0;
  if (OnGuard(est[p], bounds.guardUpper[sign], true)) return "upper";
  if (OnGuard(est[p], bounds.guardLower[sign], false)) return "lower";
  return "";
}

}  // namespace

std::string AtBound(const Bounds& bounds, const double est[4], int p) {
  int derived = 0;
  return Side(bounds, est, p, &derived);
}

std::vector<BoundFlag> FlagBounds(const Bounds& bounds, const double est[4]) {
  std::vector<BoundFlag> flags;
  for (int i = 0; i < 4; ++i) {
    int derived = 0;
    const std::string side = Side(bounds, est, i, &derived);
    if (side.empty()) continue;
    const bool upper = side == "upper";
    if (derived != 0) {
      double values[2];
      DerivedValues(bounds, est, values);
      // derived is 1 for the threshold and 2 for the slope, one more than the index into the
      // derived arrays, so that 0 can mean neither.
      const int k = derived - 1;
      const double bound = upper ? bounds.derivedUpper[k] : bounds.derivedLower[k];
      flags.push_back(BoundFlag{i, upper, bound, values[k], true, false, false, derived});
      continue;
    }
    // Side tries the parameter's own prior first, so a side which that prior does not give can
    // here only have come from the guard.
    const bool guard = side != AtBound(est[i], bounds.lower[i], bounds.upper[i]);
    const int sign = est[i] < 0 ? 1 : 0;
    const double bound = guard ? (upper ? bounds.guardUpper[sign] : bounds.guardLower[sign])
                               : (upper ? bounds.upper[i] : bounds.lower[i]);
    // Only a bound of exactly 0 or 1 is final for a rate: lambda held at 0.05 can be widened,
    // lambda at a lower bound of 0 cannot.
    const bool rate = i >= 2 && (bound == 0 || bound == 1);
    flags.push_back(BoundFlag{i, upper, bound, est[i], !rate, guard, bounds.slopeForm});
  }
  return flags;
}

// The derived and guard cases return first, because their bound is moved by other options than the
// parameter's own.
std::string BoundMessage(const BoundFlag& flag) {
  if (flag.derived != 0) {
    const bool slope = flag.derived == 2;
    const std::string option = slope ? "slope" : "shift";
    return std::string("the ") + (slope ? "slope" : "threshold") + " at F = 0.5 = " +
           Number(flag.value) + " is on the " + (flag.upper ? "upper" : "lower") + " bound " +
           Number(flag.bound) + " of its prior: #" + option + "_limits or #" + option +
           "_prior widens it";
  }
  const std::string name = kNames[flag.param];
  if (flag.guard) {
    const std::string option = flag.slopeForm ? "slope" : "beta";
    return name + " = " + Number(flag.value) + " is on the steepness guard " +
           Number(flag.bound) +
           ": the likelihood keeps rising as F steepens (the data step between two stimulus "
           "levels); #" + option + "_limits or #" + option + "_prior bounds it";
  }
  std::string text = name + " = " + Number(flag.value) + " is on the " +
                     (flag.upper ? "upper" : "lower") + " bound " + Number(flag.bound) +
                     " of its prior";
  if (!flag.widenable)
    return text + (flag.upper ? ", the most a rate can be" : ", the least a rate can be");
  return text + ": #" + name + "_limits or #" + name + "_prior widens it";
}

// BoundMessage also has a wording for the flags left out here, for callers that show them without
// a warning.
std::vector<std::string> BoundWarnings(const std::vector<BoundFlag>& flags) {
  std::vector<std::string> out;
  for (const BoundFlag& flag : flags)
    if (flag.widenable) out.push_back(BoundMessage(flag));
  return out;
}

}  // namespace kelvora
