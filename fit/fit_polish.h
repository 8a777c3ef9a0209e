// The polish of a fit after its simplex search, with the second start from the other end of a
// bounded parameter's range and the climb onto the steepness guard along a ridge.
#pragma once

#include <cstdint>

#include "fit/fit_context.h"
#include "fit/polish.h"

namespace kelvora {

// A coordinate within this share of its range of a bound counts as near it.
constexpr double kNearBound = 1e-3;

// The range of each coordinate of a fit (-INF or INF for an open end), which of them are a
// prior's, and which coordinates are a steepness (beta, or the slope) whose one finite end is
// the steepness guard rather than a prior's (nullptr: none). `steepEnd`, where given, is each
// steepness's end on the side where F steepens (the guard, or a prior's end; NaN where none):
// where a ridge's climb ends even when a prior bounds it.
struct FitRange {
  const double* lower;
  const double* upper;
  const bool* fromPrior;
  const bool* steepness;
  const double* steepEnd = nullptr;
};

// Polishes p, the simplex's result, over the n coordinates of `cost` marked free. Then, for
// each free coordinate whose prior bounds it at both ends, a second maximum from each end of
// its range: from the far end when the estimate ended on or near one end, and with
// `everyBound` (the fit of the data) from every end it is not near. Along a ridge, where the
// likelihood rises without end as F steepens, the climb ends on the steepness guard (or on
// the steep end of a prior's range, with `steepEnd`). The
// highest maximum is kept. True when the polish's stopping rule was met there: the fit
// converged. Every fit ends with this, whatever its cost: one psychometric function, or
// several conditions fitted jointly.
bool PolishToMaximum(SmoothCost& cost, uint16_t n, const bool* free, const FitRange& range,
                     bool everyBound, double* p);

// The same for one psychometric fit, in its context's coordinates.
bool PolishFit(FitContext& context, const bool* free, bool everyBound, double* p);

}  // namespace kelvora
