// The polish of one fit: from the simplex's result, from the ends of bounded ranges, and onto
// the steepness guard along a ridge.
#include "fit/fit_polish.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fit/polish.h"
#include "fit/psychometric_cost.h"
#include "runtime/numeric.h"

namespace kelvora {
namespace {

// Below this information on log |beta| (or log |slope|) the likelihood is flat in the
// steepness: a ridge that rises without end as F steepens, not a maximum.
constexpr double kRidgeInformation = 1e-3;
// Where the other coordinates of a second start stop climbing with the bounded one held.
constexpr double kHeldGain = 1e-10;

// The highest maximum so far, with the information there once it converged.
struct Best {
  PolishOutcome outcome;
  double information[16];
};

// A second maximum from p (the best so far) with coordinate i at `end` (or moved by `inward`
// from it, where the prior's density is 0 there): the other coordinates brought near their
// best with i held there, then all of them free, ending early once it nears p (the maximum it
// then climbs to). It replaces the best when it is higher. Along a ridge (`ridge`) the climb
// goes all the way, and an end on the guard that is not lower replaces it.
void PolishFromEnd(PsychometricCost& cost, const PolishBox& box, int i, double end,
                   double inward, bool ridge, double* p, Best* best) {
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
  // Only near enough to show which maximum the free climb goes to.
  const PolishOutcome held = Polish(cost, 4, other, {others, box.lower, box.upper}, otherCost,
                                    nullptr, {.gain = ridge ? kPolishGain : kHeldGain});
  double information[16];
  PolishStop stop;
  if (!ridge && best->outcome.converged) {
    stop.known = p;
    stop.knownInformation = best->information;
  }
  const PolishOutcome second = Polish(cost, 4, other, box, held.cost, information, stop);
  // A second start that ended beside the best has climbed to that same maximum.
  if (second.converged &&
      (second.cost < best->outcome.cost || (ridge && second.cost <= best->outcome.cost))) {
    best->outcome = second;
    std::memcpy(best->information, information, sizeof information);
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
  Best best;
  best.outcome = Polish(cost, 4, p, box, startCost, best.information);

  for (int i = 0; i < 4; i++) {
    if (!free[i] || !range.fromPrior[i]) continue;
    const double lo = range.lower[i], hi = range.upper[i];
    const double width = hi - lo;
    if (!std::isfinite(width) || !(width > 0.0)) continue;
    const bool nearLower = p[i] - lo <= kNearBound * width;
    const bool nearUpper = hi - p[i] <= kNearBound * width;
    // An estimate near one end tries the other; a data fit tries every end it is not near.
    if (!nearLower && (everyBound || nearUpper))
      PolishFromEnd(cost, box, i, lo, 0.01 * width, false, p, &best);
    if (!nearUpper && (everyBound || nearLower))
      PolishFromEnd(cost, box, i, hi, -0.01 * width, false, p, &best);
  }

  // On a ridge the climb ends on the steepness guard (the one bound of beta, or of the slope,
  // without a prior on it), where the likelihood is at least as high: where the likelihood
  // has gone flat in the steepness, or where the polish gave up climbing towards the guard.
  const double guard = std::isfinite(range.upper[1]) ? range.upper[1] : range.lower[1];
  const bool flat = best.outcome.converged &&
                    best.information[1 * 4 + 1] * p[1] * p[1] < kRidgeInformation;
  const bool climbing =
      !best.outcome.converged && std::fabs(p[1] - guard) < std::fabs(start[1] - guard);
  if (free[1] && !range.fromPrior[1] && std::isfinite(guard) && p[1] != guard &&
      (flat || climbing))
    PolishFromEnd(cost, box, 1, guard, 0.0, true, p, &best);
  return best.outcome.converged;
}

}  // namespace kelvora
