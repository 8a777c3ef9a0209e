// The search of a joint fit: the simplex over theta, restarted where it stops, then the
// bounded polish every fit ends with.
#include "fit/joint_fit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "fit/fitdriver.h"
#include "fit/joint_cost.h"
#include "fit/fit_polish.h"
#include "fit/simplex.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace kelvora {

namespace {

// A restart that gains less than this share of the objective ends the search; every restart
// builds a fresh simplex, which the first one's collapse along a ridge does not survive.
constexpr double kRestartGain = 1e-10;
constexpr int kMaxRestarts = 1;

// The polish every fit ends with, over theta in its ranges.
bool PolishJoint(JointContext& context, std::vector<double>& theta, bool everyBound) {
  const uint16_t n = context.map->nTheta;
  const JointRange range = JointSearchRange(context, theta.data());
  std::unique_ptr<bool[]> free(new bool[n]);
  std::fill(free.get(), free.get() + n, true);
  JointCost cost(context);
  return PolishToMaximum(cost, n, free.get(), range.View(), everyBound, theta.data());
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
                 bool everyBound, bool* converged) {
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
  const bool reached = !failed && PolishJoint(context, at, everyBound);
  if (converged != nullptr) *converged = reached;
  for (uint16_t j = 0; j < n; j++) theta[j] = failed ? NaN : at[j];
  return failed ? -1 : 0;
}

}  // namespace kelvora
