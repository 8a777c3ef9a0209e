/*
 * Finds the interval a prior confines its parameter to and reports the estimates that lie at its
 * ends. PriorBounds leaves NaN where no interval applies, AtBound answers a non-finite bound with
 * an empty side, and FlagBounds skips such parameters. BoundMessage then words one flag, using its
 * param index to pick the name from kNames.
 */
#include "jobs/bounds.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "model/prior.h"

namespace kelvora::jobs {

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

}  // namespace

Bounds PriorBounds(const Model* model) {
  Bounds b;
  for (int i = 0; i < 4; ++i) {
    b.lower[i] = b.upper[i] = std::numeric_limits<double>::quiet_NaN();
    const ModelParam& p = model->params[i];
    if (!p.free || !Confines(p.prior.fn) || (model->shiftSlopeForm && i < 2)) continue;
    double args[5];
    std::memcpy(args, p.prior.args, sizeof args);
    // The third argument picks the end of the support: -1 for the lower, 1 for the upper.
    b.lower[i] = p.prior.fn(support_limit, args, -1.0, 0);
    b.upper[i] = p.prior.fn(support_limit, args, 1.0, 0);
  }
  return b;
}

std::string AtBound(double value, double lower, double upper) {
  if (!std::isfinite(value) || !std::isfinite(lower) || !std::isfinite(upper)) return "";
  // For a prior on [0, 0.05] the margin is 0.0005, so 0.0496 is on the upper bound and 0.049 is
  // not. The lower end is tested first and wins if the interval has no width.
  const double margin = kBoundTolerance * (upper - lower);
  if (value <= lower + margin) return "lower";
  if (value >= upper - margin) return "upper";
  return "";
}

std::vector<BoundFlag> FlagBounds(const Bounds& bounds, const double est[4]) {
  std::vector<BoundFlag> flags;
  for (int i = 0; i < 4; ++i) {
    const std::string side = AtBound(est[i], bounds.lower[i], bounds.upper[i]);
    if (side.empty()) continue;
    const bool upper = side == "upper";
    const double bound = upper ? bounds.upper[i] : bounds.lower[i];
    const bool rate = i >= 2 && (bound == 0 || bound == 1);
    flags.push_back(BoundFlag{i, upper, bound, est[i], !rate});
  }
  return flags;
}

std::string BoundMessage(const BoundFlag& flag) {
  const std::string name = kNames[flag.param];
  std::string text = name + " = " + Number(flag.value) + " is on the " +
                     (flag.upper ? "upper" : "lower") + " bound " + Number(flag.bound) +
                     " of its prior";
  if (!flag.widenable)
    return text + (flag.upper ? ", the most a rate can be" : ", the least a rate can be");
  return text + ": #" + name + "_limits or #" + name + "_prior widens it";
}

}  // namespace kelvora::jobs
