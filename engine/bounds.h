// Estimates on a bound of their prior. A flat, cosine or beta prior confines its parameter to
// an interval; an estimate there (the default lapse prior, flat on [0, 0.05], often holds the
// lapse rate at 0.05) is set by the prior, not by the data, and its limits mean little. Every
// front end flags it the same way, from here: the engine's warning and #write_at_bound for the
// fit of the data (engine/core_bounds.cpp), a column of the tables, a line of the summary.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "model/model.h"
#include "records/dataset.h"

namespace kelvora {

// An estimate within this share of its prior's width of a bound counts as on it: a maximum
// that close is held there by the prior as much as by the data (for a prior 0.05 wide:
// within 0.0005).
constexpr double kBoundTolerance = 1e-2;

constexpr double kNoBound = std::numeric_limits<double>::quiet_NaN();

struct Bounds {
  double lower[4];  // alpha, beta, gamma, lambda; NaN where the parameter has no bound
  double upper[4];
  // Where nothing bounds the slope (no prior on beta or on the slope), the fit's steepness
  // guard bounds beta on its steep side: for an increasing F ([0], beta > 0) and a decreasing
  // one ([1]), NaN on the open side. Data that step between two levels have a likelihood that
  // rises without end as F steepens, and their fit stops there.
  double guardLower[2] = {kNoBound, kNoBound};
  double guardUpper[2] = {kNoBound, kNoBound};
  bool slopeForm = false;  // the parameters are the threshold and slope at F = 0.5
  // The range of a confining prior on the threshold ([0]) or the slope ([1]) at F = 0.5,
  // functions of the estimates (NaN where none), with what turns the estimates into them.
  double derivedLower[2] = {kNoBound, kNoBound};
  double derivedUpper[2] = {kNoBound, kNoBound};
  ShapeFunction shape = nullptr;
  bool logSlopes = false;
  bool cutPsi = false;  // the slope prior is on psi's slope
};

// The bounds of each free parameter's prior (none for a fixed parameter, a Gaussian prior or
// none at all; in the shift-slope form, for gamma and lambda only), and with the data (when
// given) the steepness guard of a free beta that no prior bounds.
Bounds PriorBounds(const Model* model, const DataSet* data);

// "lower", "upper" or "" for an estimate and its prior's bounds.
std::string AtBound(double value, double lower, double upper);
// "lower", "upper" or "" for parameter p of the estimates: on a bound of its prior; alpha on a
// bound of the threshold's prior (its side), beta on one of the slope's; or beta within
// kBoundTolerance of the guard's value of the steepness guard (on beta's side of the range
// where the guard lies: upper for a Weibull's beta, lower for a logistic's, whose beta is a
// spread).
std::string AtBound(const Bounds& bounds, const double est[4], int p);

struct BoundFlag {
  int param;          // 0 alpha, 1 beta, 2 gamma, 3 lambda
  bool upper;
  double bound;
  double value;
  bool widenable;     // false at 0 or 1 for gamma and lambda, which are rates
  bool guard = false;      // the bound is the steepness guard, not a prior's
  bool slopeForm = false;  // the guard is moved by the slope's prior, not beta's
  // The bound is that of the prior on the threshold (1) or the slope (2) at F = 0.5, and
  // `value` is that threshold or slope.
  int derived = 0;
};

std::vector<BoundFlag> FlagBounds(const Bounds& bounds, const double est[4]);

// The line of one flag, naming the parameter, the bound and the option that moves it:
// "lambda = 0.05 is on the upper bound 0.05 of its prior: #lambda_limits or #lambda_prior
// widens it", or for a rate at 0 "lambda = 1e-07 is on the lower bound 0 of its prior, the
// least a rate can be", or on a prior of the slope at F = 0.5 "the slope at F = 0.5 = 0.15 is
// on the upper bound 0.15 of its prior: #slope_limits or #slope_prior widens it", or on the guard "beta = 88.3987 is on the steepness guard 88.3987:
// the likelihood keeps rising as F steepens (the data step between two stimulus levels);
// #beta_limits or #beta_prior bounds it".
std::string BoundMessage(const BoundFlag& flag);

// The warnings of the flags, in the parameters' order, but for a rate on 0 or 1: no option can
// move it there (the summary names it, unwarned).
std::vector<std::string> BoundWarnings(const std::vector<BoundFlag>& flags);

}  // namespace kelvora
