// Estimates on a bound of their prior. A flat, cosine or beta prior confines its parameter to
// an interval; an estimate there (the default lapse prior, flat on [0, 0.05], often holds the
// lapse rate at 0.05) is set by the prior, not by the data, and its limits mean little. Every
// front end flags it the same way: a column of the tables, a line of the summary, a warning.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"

namespace kelvora::jobs {

// An estimate within this share of its prior's width of a bound counts as on it: a maximum
// that close is held there by the prior as much as by the data (for a prior 0.05 wide:
// within 0.0005).
constexpr double kBoundTolerance = 1e-2;

struct Bounds {
  double lower[4];  // alpha, beta, gamma, lambda; NaN where the parameter has no bound
  double upper[4];
};

// The bounds of each free parameter's prior (none for a fixed parameter, a Gaussian prior or
// none at all; in the shift-slope form, for gamma and lambda only).
Bounds PriorBounds(const Model* model);

// "lower", "upper" or "" for an estimate and its bounds.
std::string AtBound(double value, double lower, double upper);

struct BoundFlag {
  int param;          // 0 alpha, 1 beta, 2 gamma, 3 lambda
  bool upper;
  double bound;
  double value;
  bool widenable;     // false at 0 or 1 for gamma and lambda, which are rates
};

std::vector<BoundFlag> FlagBounds(const Bounds& bounds, const double est[4]);

// The line of one flag, naming the parameter, the bound and the option that moves it:
// "lambda = 0.05 is on the upper bound 0.05 of its prior: #lambda_limits or #lambda_prior
// widens it", or for a rate at 0 "lambda = 1e-07 is on the lower bound 0 of its prior, the
// least a rate can be".
std::string BoundMessage(const BoundFlag& flag);

}  // namespace kelvora::jobs
