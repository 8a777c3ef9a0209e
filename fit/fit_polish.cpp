// The polish of a fit: from the simplex's result, from the ends of bounded ranges, and onto
// the steepness guard along a ridge.
#include "fit/fit_polish.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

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

// Working storage for count elements: on the stack for the four coordinates of a single fit
// (whose polish on a helper thread then takes nothing from the heap), on the heap beyond.
template <typename T, size_t kOnStack>
class Scratch {
 public:
  explicit Scratch(size_t count)
      : heap_(count > kOnStack ? new T[count] : nullptr), data_(heap_ ? heap_.get() : stack_) {}
  T* get() { return data_; }
  T& operator[](size_t i) { return data_[i]; }

 private:
  T stack_[kOnStack];
  std::unique_ptr<T[]> heap_;
  T* data_;
};

// The highest maximum so far, with the information there once it converged.
struct Best {
  explicit Best(uint16_t n) : information(static_cast<size_t>(n) * n) {}
  PolishOutcome outcome{};
  Scratch<double, 16> information;
};

// A second maximum from p (the best so far) with coordinate i at `end` (or moved by `inward`
// from it, where the prior's density is 0 there): the other coordinates brought near their
// best with i held there, then all of them free, ending early once it nears p (the maximum it
// then climbs to). It replaces the best when it is higher. Along a ridge (`ridge`) the climb
// goes all the way, and an end on the guard that is not lower replaces it.
void PolishFromEnd(SmoothCost& cost, uint16_t n, const PolishBox& box, uint16_t i, double end,
                   double inward, bool ridge, double* p, Best* best) {
  Scratch<double, 4> other(n);
  std::copy(p, p + n, other.get());
  other[i] = end;
  double otherCost = cost.Cost(other.get());
  if (!std::isfinite(otherCost)) {
    other[i] = end + inward;
    otherCost = cost.Cost(other.get());
    if (!std::isfinite(otherCost)) return;
  }
  Scratch<bool, 4> others(n);
  std::copy(box.free, box.free + n, others.get());
  others[i] = false;
  // Only near enough to show which maximum the free climb goes to.
  const PolishOutcome held =
      Polish(cost, n, other.get(), {others.get(), box.lower, box.upper}, otherCost, nullptr,
             {.gain = ridge ? kPolishGain : kHeldGain});
  Scratch<double, 16> information(static_cast<size_t>(n) * n);
  PolishStop stop;
  if (!ridge && best->outcome.converged) {
    stop.known = p;
    stop.knownInformation = best->information.get();
  }
  const PolishOutcome second = Polish(cost, n, other.get(), box, held.cost, information.get(), stop);
  // A second start that ended beside the best has climbed to that same maximum.
  if (second.converged &&
      (second.cost < best->outcome.cost || (ridge && second.cost <= best->outcome.cost))) {
    best->outcome = second;
    std::copy(information.get(), information.get() + n * n, best->information.get());
    std::copy(other.get(), other.get() + n, p);
  }
}

}  // namespace

bool PolishToMaximum(SmoothCost& cost, uint16_t n, const bool* free, const FitRange& range,
                     bool everyBound, double* p) {
  const PolishBox box{free, range.lower, range.upper};
  Scratch<double, 4> start(n);
  for (uint16_t i = 0; i < n; i++)
    start[i] = free[i] ? std::clamp(p[i], range.lower[i], range.upper[i]) : p[i];
  const double startCost = cost.Cost(start.get());
  if (!std::isfinite(startCost)) return false;
  std::copy(start.get(), start.get() + n, p);
  Best best(n);
  best.outcome = Polish(cost, n, p, box, startCost, best.information.get());

  for (uint16_t i = 0; i < n; i++) {
    if (!free[i] || !range.fromPrior[i]) continue;
    const double lo = range.lower[i], hi = range.upper[i];
    const double width = hi - lo;
    if (!std::isfinite(width) || !(width > 0.0)) continue;
    const bool nearLower = p[i] - lo <= kNearBound * width;
    const bool nearUpper = hi - p[i] <= kNearBound * width;
    // An estimate near one end tries the other; a data fit tries every end it is not near.
    if (!nearLower && (everyBound || nearUpper))
      PolishFromEnd(cost, n, box, i, lo, 0.01 * width, false, p, &best);
    if (!nearUpper && (everyBound || nearLower))
      PolishFromEnd(cost, n, box, i, hi, -0.01 * width, false, p, &best);
  }

  // On a ridge the climb ends on the steepness's bound on the side where F steepens (the
  // steepness guard, or the end of a prior's range there), where the likelihood is at least as
  // high: where the likelihood has gone flat in the steepness, or where the polish gave up
  // climbing towards that bound.
  for (uint16_t i = 0; i < n && range.steepness != nullptr; i++) {
    if (!free[i] || !range.steepness[i]) continue;
    const double guard = range.steepEnd != nullptr ? range.steepEnd[i]
                         : range.fromPrior[i]      ? NaN
                         : std::isfinite(range.upper[i]) ? range.upper[i]
                                                          : range.lower[i];
    const bool flat = best.outcome.converged &&
                      best.information[i * n + i] * p[i] * p[i] < kRidgeInformation;
    const bool climbing =
        !best.outcome.converged && std::fabs(p[i] - guard) < std::fabs(start[i] - guard);
    if (!std::isfinite(guard) || p[i] == guard || !(flat || climbing)) continue;
    // A prior's density may be 0 on its end: then a hair inside.
    const double inward = range.fromPrior[i] ? 1e-6 * (range.upper[i] - range.lower[i]) : 0.0;
    PolishFromEnd(cost, n, box, i, guard, guard == range.upper[i] ? -inward : inward, true, p,
                  &best);
  }
  return best.outcome.converged;
}

namespace {

// Whether a fit in (alpha, beta) is better polished in (shift, slope): where a prior confines
// the threshold or the slope at F = 0.5 (a function of alpha and beta), the bound of that
// prior is a bound of a coordinate there, which the polish holds the estimate on, and no
// prior confines alpha or beta themselves (which would be functions there). A slope prior on
// psi's slope depends on the asymptotes too, and stays where it is.
bool PolishInShiftAndSlope(const FitContext& context, const bool* free) {
  const Model* m = context.model;
  const bool shift = BoundedKind(m->shiftPrior);
  const bool slope = BoundedKind(m->slopePrior) && !m->cutPsi;
  return !context.shiftSlope && free[ALPHA] && free[BETA] && (shift || slope) &&
         !(BoundedKind(m->slopePrior) && m->cutPsi) && !BoundedKind(m->params[ALPHA].prior) &&
         !BoundedKind(m->params[BETA].prior);
}

}  // namespace

bool PolishFit(FitContext& context, const bool* free, bool everyBound, double* p) {
  if (PolishInShiftAndSlope(context, free)) {
    FitContext turned = context;
    turned.shiftSlope = true;
    const Model* m = context.model;
    double q[4] = {p[0], p[1], p[2], p[3]};
    TranslateAB(m->shape, q, 1, m->logSlopes);
    const bool converged = PolishFit(turned, free, everyBound, q);
    TranslateAB(m->shape, q, 0, m->logSlopes);
    context.evaluations = turned.evaluations;
    context.derivativeEvaluations = turned.derivativeEvaluations;
    // A threshold or slope the shape cannot turn back leaves the simplex's result.
    const bool turnedBack = std::isfinite(q[0]) && std::isfinite(q[1]);
    if (turnedBack) std::copy(q, q + 4, p);
    if (converged && turnedBack) return true;
    // Short of a maximum there (a rate creeping towards its bound can stall the climb in
    // these coordinates), the climb goes on in alpha and beta from where it ended.
  }
  PsychometricCost cost(context);
  const SearchRange range = SearchRangeOf(context.data, context.model, context.shiftSlope, p);
  const bool steepness[4] = {false, true, false, false};
  const double steepEnd[4] = {NaN, range.steepEnd, NaN, NaN};
  return PolishToMaximum(cost, 4, free,
                         {range.lower, range.upper, range.fromPrior, steepness, steepEnd},
                         everyBound, p);
}

}  // namespace kelvora
