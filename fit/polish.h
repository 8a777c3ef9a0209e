// A bounded Newton polish of a minimum the simplex has found: it climbs the last stretch to the
// maximum of the posterior, onto a bound where the maximum lies on one.
#pragma once

#include <cstdint>

namespace kelvora {

// The cost a fit minimises (its negative log posterior) over n coordinates, with its first
// and second derivatives; whatever the cost needs (data, model, priors, a count of its
// evaluations) travels in the object.
class SmoothCost {
 public:
  virtual ~SmoothCost() = default;
  // INF where the point is forbidden.
  virtual double Cost(const double* p) = 0;
  // The gradient (n), the Hessian (n x n, row by row) and the expected information (n x n,
  // which stands in for the Hessian where that is not positive definite) at p; false where
  // they cannot be had.
  virtual bool Derivatives(const double* p, double* gradient, double* hessian,
                           double* information) = 0;
};

// Which coordinates move, and the range of each (-INF or INF for an open end).
struct PolishBox {
  const bool* free;
  const double* lower;
  const double* upper;
};

struct PolishOutcome {
  bool converged;  // the stopping rule was met: the predicted gain fell below kPolishGain
  double cost;     // at the point the polish ended on
};

// The polish stops once a Newton step would gain less than this in the log posterior.
constexpr double kPolishGain = 1e-10;

// Early ends for a second start, which only has to show which maximum it climbs to: a looser
// gain, and the neighbourhood of a maximum already found (within a predicted 1e-3 of the log
// posterior of it, by the information: it climbs to that one).
struct PolishStop {
  double gain = kPolishGain;
  const double* known = nullptr;
  const double* knownInformation = nullptr;  // n x n, at `known`
};

// From p (in range; its cost `startCost` already known), to the maximum: Newton steps on the
// coordinates that are free and not held on a bound (a coordinate on a bound is held while the
// gradient points out of the range, or the step would leave it), Fisher scoring where the
// Hessian is not positive definite, each step halved until the cost falls. p receives the
// point it ends on, and `information` (n x n, when given) the expected information there
// once it converged. `converged` is the stopping rule with `stop.gain`; an end beside
// `stop.known` is not converged.
PolishOutcome Polish(SmoothCost& cost, uint16_t n, double* p, const PolishBox& box,
                     double startCost, double* information = nullptr,
                     const PolishStop& stop = {});

}  // namespace kelvora
