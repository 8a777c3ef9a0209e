// The search of a joint fit over its parameter vector theta.
#pragma once

#include <cstdint>

#include "fit/joint_model.h"

namespace kelvora {

// First steps of the search of theta: from each condition's own first steps at its
// parameters at `theta` (PsychSetSimplexSizes), the smallest step any condition takes in a
// parameter that theta[j] moves, divided by the weight it moves it with.
void JointSimplexSizes(JointContext& context, const double* theta, double* sizes);

// Searches theta from `start` (the simplex with first steps `sizes`, started again from
// where it ended while that still gains, then the polish of every fit, PolishToMaximum, with
// `everyBound` for the fit of the data); 0, or -1 with theta all NaN when the search failed.
// theta may be start. `converged` (when given) receives whether the polish met its stopping
// rule.
int16_t FitJoint(JointContext& context, const double* start, const double* sizes, double* theta,
                 bool everyBound, bool* converged = nullptr);

}  // namespace kelvora
