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

// The deviance residual of each block against the fitted psi of its level, by the engine's
// goodness-of-fit rule: sign(y - psi) sqrt(d), d the block's share of the deviance. False
// with `error` set when the three vectors differ in length, a count is not one (correct
// below 0 or above trials) or there are more blocks than a data set holds.
bool DevianceResiduals(const std::vector<double>& correct, const std::vector<double>& trials,
                       const std::vector<double>& psi, std::vector<double>* residuals,
                       std::string* error);

}  // namespace kelvora::jobs
