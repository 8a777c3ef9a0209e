// The search of a joint fit: the simplex over theta, restarted where it stops, then the
// bounded polish every fit ends with.
#include "fit/joint_fit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "fit/fitdriver.h"
#include "fit/joint_cost.h"
#include "fit/polish.h"
#include "fit/simplex.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace kelvora {

namespace {

// A restart that gains less than this share of the objective ends the search; every restart
// builds a fresh simplex, which the first one's collapse along a ridge does not survive.
constexpr double kRestartGain = 1e-10;
constexpr int kMaxRestarts = 1;

// A coordinate within this share of its range of a bound counts as near it, as in a single
// fit's polish; the others of a second start stop climbing at this gain with it held.
constexpr double kJointNearBound = 1e-3;
constexpr double kHeldGain = 1e-10;

// A second maximum from p with coefficient i at `end` (or moved by `inward` from it where the
// prior's density is 0 there): the others brought near their best with i held, then all free;
// it replaces p when it is higher.
void PolishFromEnd(JointCost& cost, const PolishBox& box, uint16_t n, uint16_t i, double end,
                   double inward, std::vector<double>& p, PolishOutcome& best) {
  std::vector<double> other = p;
  other[i] = end;
  double otherCost = cost.Cost(other.data());
  if (!std::isfinite(otherCost)) {
    other[i] = end + inward;
    otherCost = cost.Cost(other.data());
    if (!std::isfinite(otherCost)) return;
  }
  std::unique_ptr<bool[]> others(new bool[n]);
  std::copy(box.free, box.free + n, others.get());
  others[i] = false;
  const PolishOutcome held = Polish(cost, n, other.data(), {others.get(), box.lower, box.upper},
                                    otherCost, nullptr, {.gain = kHeldGain});
  const PolishOutcome second = Polish(cost, n, other.data(), box, held.cost);
  if (second.converged && second.cost < best.cost) {
    best = second;
    p = other;
  }
}

// The bounded polish of a single fit's search over theta, from where the simplex ended, and
// from the far end of the range of a coefficient that ended on or near one end of it.
bool PolishJoint(JointContext& context, std::vector<double>& theta) {
  const uint16_t n = context.map->nTheta;
  std::vector<double> lower(n), upper(n);
  std::unique_ptr<bool[]> fromPrior(new bool[n]), free(new bool[n]);
  std::fill(free.get(), free.get() + n, true);
  JointSearchRange(context, theta.data(), lower.data(), upper.data(), fromPrior.get());
  for (uint16_t j = 0; j < n; j++) theta[j] = std::clamp(theta[j], lower[j], upper[j]);
  JointCost cost(context);
  const double startCost = cost.Cost(theta.data());
  if (!std::isfinite(startCost)) return false;
  const PolishBox box{free.get(), lower.data(), upper.data()};
  PolishOutcome best = Polish(cost, n, theta.data(), box, startCost);
  for (uint16_t j = 0; j < n; j++) {
    const double width = upper[j] - lower[j];
    if (!fromPrior[j] || !std::isfinite(width) || !(width > 0)) continue;
    const bool nearLower = theta[j] - lower[j] <= kJointNearBound * width;
    const bool nearUpper = upper[j] - theta[j] <= kJointNearBound * width;
    if (nearUpper && !nearLower)
      PolishFromEnd(cost, box, n, j, lower[j], 0.01 * width, theta, best);
    if (nearLower && !nearUpper)
      PolishFromEnd(cost, box, n, j, upper[j], -0.01 * width, theta, best);
  }
  return best.converged;
}

}  // namespace

void JointSimplexSizes(JointContext& context, const double* theta, double* sizes) {
  const ParameterMap& map = *context.map;
  for (uint16_t j = 0; j < map.nTheta; j++) sizes[j] = INF;
  for (uint16_t c = 0; c < map.conditions; c++) {
    double p[4];
    map.Apply(theta, c, p);
    FitContext& condition = context.conditions[c];
    PsychSetSimplexSizes(condition, p);
    for (uint16_t j = 0; j < map.nTheta; j++)
      for (int k = 0; k < 4; k++) {
        const double w = std::fabs(map.Weight(c, k, j));
        if (w > 0) sizes[j] = std::fmin(sizes[j], std::fabs(condition.simplexSizes[k]) / w);
      }
  }
  for (uint16_t j = 0; j < map.nTheta; j++)
    if (!std::isfinite(sizes[j])) Bug("JointSimplexSizes(): theta[%hu] moves no parameter", j);
}

int16_t FitJoint(JointContext& context, const double* start, const double* sizes, double* theta,
                 bool* converged) {
  const uint16_t n = context.map->nTheta;
  std::vector<double> at(start, start + n);
  bool free[kSimplexMaxParams];
  std::fill(free, free + kSimplexMaxParams, true);
  double cost = JointNegLogPosterior(context, at.data());
  bool failed = !std::isfinite(cost);
  for (int restart = 0; !failed && restart <= kMaxRestarts; restart++) {
    if (SimplexSearch(n, at.data(), free, sizes, JointSearchObjective, &context) < 0) {
      failed = true;
      break;
    }
    const double next = JointNegLogPosterior(context, at.data());
    const bool gained = cost - next > kRestartGain * std::fabs(next);
    cost = next;
    if (!gained) break;

  }
  const bool reached = !failed && PolishJoint(context, at);
  if (converged != nullptr) *converged = reached;
  for (uint16_t j = 0; j < n; j++) theta[j] = failed ? NaN : at[j];
  return failed ? -1 : 0;
}

}  // namespace kelvora
