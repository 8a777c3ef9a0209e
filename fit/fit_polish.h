// The polish of one psychometric fit after its simplex search, with the second start from the
// other end of a bounded parameter's range.
#pragma once

#include <cstdint>

#include "records/dataset.h"
#include "model/model.h"

namespace kelvora {

struct FitPolishOutcome {
  bool converged;  // the polish's stopping rule was met at the maximum kept
  uint32_t costEvaluations;
  uint32_t derivativeEvaluations;
};

// A coordinate within this share of its range of a bound counts as near it.
constexpr double kNearBound = 1e-3;

// Polishes p, the simplex's result in the search's coordinates (the objective's context set
// to these data and this model), over the coordinates marked free. Then, for each free
// coordinate whose prior bounds it at both ends, when `everyBound` is set or the estimate
// ended on or near one of its bounds: a second polish from the end of its range farther from
// the estimate, the higher maximum kept.
FitPolishOutcome PolishFit(const DataSet* data, Model* model, bool shiftSlope, const bool* free,
                           bool everyBound, double* p);

}  // namespace kelvora
