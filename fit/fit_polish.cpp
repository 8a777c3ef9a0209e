// The polish of one fit: from the simplex's result, and from the far end of a bounded range.
#include "fit/fit_polish.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fit/polish.h"
#include "fit/psychometric_cost.h"
#include "runtime/numeric.h"

namespace kelvora {

bool PolishFit(FitContext& context, const bool* free, bool everyBound, double* p) {
  PsychometricCost cost(context);
  const SearchRange range = SearchRangeOf(context.data, context.model, context.shiftSlope, p);
  const PolishBox box{free, range.lower, range.upper};

  double start[4];
  for (int i = 0; i < 4; i++)
    start[i] = free[i] ? std::clamp(p[i], range.lower[i], range.upper[i]) : p[i];
  const double startCost = cost.Cost(start);
  if (!std::isfinite(startCost)) return false;
  std::memcpy(p, start, sizeof start);
  PolishOutcome best = Polish(cost, 4, p, box, startCost);

  for (int i = 0; i < 4; i++) {
    if (!free[i] || !range.fromPrior[i]) continue;
    const double lo = range.lower[i], hi = range.upper[i];
    const double width = hi - lo;
    if (!std::isfinite(width) || !(width > 0.0)) continue;
    const bool near = p[i] - lo <= kNearBound * width || hi - p[i] <= kNearBound * width;
    if (!everyBound && !near) continue;
    // The far end itself, or just inside it where the prior's density is 0 there.
    const bool toUpper = p[i] - lo <= hi - p[i];
    double other[4];
    std::memcpy(other, p, sizeof other);
    other[i] = toUpper ? hi : lo;
    double otherCost = cost.Cost(other);
    if (!std::isfinite(otherCost)) {
      other[i] = toUpper ? hi - 0.01 * width : lo + 0.01 * width;
      otherCost = cost.Cost(other);
      if (!std::isfinite(otherCost)) continue;
    }
    const PolishOutcome second = Polish(cost, 4, other, box, otherCost);
    if (second.cost < best.cost) {
      best = second;
      std::memcpy(p, other, sizeof other);
    }
  }
  return best.converged;
}

}  // namespace kelvora
