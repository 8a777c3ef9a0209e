// The polish of one fit: from the simplex's result, and from the ends of bounded ranges.
#include "fit/fit_polish.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fit/polish.h"
#include "fit/psychometric_cost.h"
#include "runtime/numeric.h"

namespace kelvora {
namespace {

// A second maximum from p with coordinate i at `end` (or just inside it, where the prior's
// density is 0 there): the other coordinates brought to their best with i held there, then
// all of them free. Kept in p when it is higher than `best`.
void PolishFromEnd(PsychometricCost& cost, const PolishBox& box, int i, double end,
                   double inward, double* p, PolishOutcome* best) {
  double other[4];
  std::memcpy(other, p, sizeof other);
  other[i] = end;
  double otherCost = cost.Cost(other);
  if (!std::isfinite(otherCost)) {
    other[i] = end + inward;
    otherCost = cost.Cost(other);
    if (!std::isfinite(otherCost)) return;
  }
  bool others[4] = {box.free[0], box.free[1], box.free[2], box.free[3]};
  others[i] = false;
  const PolishOutcome held = Polish(cost, 4, other, {others, box.lower, box.upper}, otherCost);
  const PolishOutcome second = Polish(cost, 4, other, box, held.cost);
  if (second.cost < best->cost) {
    *best = second;
    std::memcpy(p, other, sizeof other);
  }
}

}  // namespace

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
    const bool nearLower = p[i] - lo <= kNearBound * width;
    const bool nearUpper = hi - p[i] <= kNearBound * width;
    // An estimate near one end tries the other; a data fit tries every end it is not near.
    if (!nearLower && (everyBound || nearUpper))
      PolishFromEnd(cost, box, i, lo, 0.01 * width, p, &best);
    if (!nearUpper && (everyBound || nearLower))
      PolishFromEnd(cost, box, i, hi, -0.01 * width, p, &best);
  }
  return best.converged;
}

}  // namespace kelvora
