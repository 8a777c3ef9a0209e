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
  if (data == nullptr || data->nPoints < 2 || !model->params[BETA].free) return;
  DataSet collated = {0, nullptr, nullptr, nullptr};
  CollateData(&collated, data, nullptr);
  for (int side = 0; side < 2; ++side) {
    const double p[4] = {kNoBound, side == 0 ? 1.0 : -1.0, kNoBound, kNoBound};
    const SearchRange range = SearchRangeOf(&collated, model, false, p);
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
  const double margin = kBoundTolerance * std::fabs(guard);
  return upper ? value >= guard - margin : value <= guard + margin;
}

}  // namespace

Bounds PriorBounds(const Model* model, const DataSet* data) {
  Bounds b;
  b.slopeForm = model->shiftSlopeForm;
  GuardBounds(model, data, &b);
  for (int i = 0; i < 4; ++i) {
    b.lower[i] = b.upper[i] = std::numeric_limits<double>::quiet_NaN();
    const ModelParam& p = model->params[i];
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
  const double margin = kBoundTolerance * (upper - lower);
  if (value <= lower + margin) return "lower";
  if (value >= upper - margin) return "upper";
  return "";
}

std::string AtBound(const Bounds& bounds, const double est[4], int p) {
  const std::string side = AtBound(est[p], bounds.lower[p], bounds.upper[p]);
  if (!side.empty() || p != BETA || !std::isfinite(est[p])) return side;
  const int sign = est[p] < 0 ? 1 : 0;
  if (OnGuard(est[p], bounds.guardUpper[sign], true)) return "upper";
  if (OnGuard(est[p], bounds.guardLower[sign], false)) return "lower";
  return "";
}

std::vector<BoundFlag> FlagBounds(const Bounds& bounds, const double est[4]) {
  std::vector<BoundFlag> flags;
  for (int i = 0; i < 4; ++i) {
    const std::string side = AtBound(bounds, est, i);
    if (side.empty()) continue;
    const bool upper = side == "upper";
    const bool guard = side != AtBound(est[i], bounds.lower[i], bounds.upper[i]);
    const int sign = est[i] < 0 ? 1 : 0;
    const double bound = guard ? (upper ? bounds.guardUpper[sign] : bounds.guardLower[sign])
                               : (upper ? bounds.upper[i] : bounds.lower[i]);
    const bool rate = i >= 2 && (bound == 0 || bound == 1);
    flags.push_back(BoundFlag{i, upper, bound, est[i], !rate, guard, bounds.slopeForm});
  }
  return flags;
}

std::string BoundMessage(const BoundFlag& flag) {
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

}  // namespace kelvora
