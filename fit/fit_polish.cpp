#include "fit/fit_polish.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fit/polish.h"
#include "fit/psychometric_cost.h"
#include "runtime/numeric.h"

namespace kelvora {
namespace {

void Add(FitPolishOutcome* total, const PolishOutcome& one) {
  total->costEvaluations += one.costEvaluations;
  total->derivativeEvaluations += one.derivativeEvaluations;
}

}  // namespace

FitPolishOutcome PolishFit(const DataSet* data, Model* model, bool shiftSlope, const bool* free,
                           bool everyBound, double* p) {
  FitPolishOutcome outcome{false, 0, 0};
  PsychometricCost cost(data, model, shiftSlope);
  const SearchRange range = SearchRangeOf(data, model, shiftSlope, p);
  const PolishBox box{free, range.lower, range.upper};

  double start[4];
  for (int i = 0; i < 4; i++)
    start[i] = free[i] ? std::clamp(p[i], range.lower[i], range.upper[i]) : p[i];
  const double startCost = cost.Cost(start);
  outcome.costEvaluations++;
  if (!std::isfinite(startCost)) return outcome;
  std::memcpy(p, start, sizeof start);
  PolishOutcome best = Polish(cost, 4, p, box, startCost);
  Add(&outcome, best);

  for (int i = 0; i < 4; i++) {
    if (!free[i] || !range.fromPrior[i]) continue;
    const double lo = range.lower[i], hi = range.upper[i];
    const double width = hi - lo;
    if (!std::isfinite(width) || !(width > 0.0)) continue;
    const bool nearLower = p[i] - lo <= kNearBound * width;
    const bool nearUpper = hi - p[i] <= kNearBound * width;
    if (!everyBound && !nearLower && !nearUpper) continue;
    // The far end itself, or just inside it where the prior's density is 0 there.
    double other[4];
    std::memcpy(other, p, sizeof other);
    const bool toUpper = p[i] - lo <= hi - p[i];
    other[i] = toUpper ? hi : lo;
    double otherCost = cost.Cost(other);
    outcome.costEvaluations++;
    if (!std::isfinite(otherCost)) {
      other[i] = toUpper ? hi - 0.01 * width : lo + 0.01 * width;
      otherCost = cost.Cost(other);
      outcome.costEvaluations++;
      if (!std::isfinite(otherCost)) continue;
    }
    const PolishOutcome second = Polish(cost, 4, other, box, otherCost);
    Add(&outcome, second);
    if (second.cost < best.cost) {
      best = second;
      std::memcpy(p, other, sizeof other);
    }
  }
  outcome.converged = best.converged;
  return outcome;
}

}  // namespace kelvora
