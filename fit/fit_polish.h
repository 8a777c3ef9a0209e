// The polish of one psychometric fit after its simplex search, with the second start from the
// other end of a bounded parameter's range.
#pragma once

#include <cstdint>

#include "fit/fit_context.h"

namespace kelvora {

// A coordinate within this share of its range of a bound counts as near it.
constexpr double kNearBound = 1e-3;

// Polishes p, the simplex's result in the context's coordinates, over the coordinates marked
// free. Then, for each free coordinate whose prior bounds it at both ends, a second maximum
// from each end of its range: from the far end when the estimate ended on or near one end,
// and with `everyBound` (the fit of the data) from every end it is not near. The highest
// maximum is kept. True when the polish's stopping rule was met there: the fit converged.
bool PolishFit(FitContext& context, const bool* free, bool everyBound, double* p);

}  // namespace kelvora
