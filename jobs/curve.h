// The fitted curve of a job, for plotting: psi(x) = gamma + (1 - gamma - lambda) F(x) with
// the shape the job's preference text chooses, evaluated by the engine's own shape functions.
#pragma once

#include <string>
#include <vector>

namespace kelvora::jobs {

struct Curve {
  std::string shape;       // the shape's name, as the engine reports it
  std::vector<double> psi;  // one value per x; NaN where the parameters allow none
};

// The curve of `params` (alpha, beta, gamma, lambda) at `x` for the shape named by the last
// #SHAPE entry of `prefs` (the engine's default when there is none). False with `error` set
// when the shape is unknown.
bool EvaluateCurve(const std::string& prefs, const double params[4],
                   const std::vector<double>& x, Curve* curve, std::string* error);

}  // namespace kelvora::jobs
