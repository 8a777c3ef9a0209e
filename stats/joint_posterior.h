// The grid posterior of a joint fit (#posterior grid with conditions): the posterior of the
// joint model's coefficients under the job's priors, on a product grid in coordinates rotated
// and scaled by the fit's curvature, summed condition by condition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stats/joint_bootstrap.h"

namespace kelvora {

// The final grid evaluates at most kJointGridNodes condition terms (see JointGridPoints) with
// at least kJointGridPoints points along every coefficient.
constexpr uint64_t kJointGridNodes = 500000;
constexpr uint32_t kJointGridPoints = 9;

// How a joint grid is laid out: the coefficients that move two conditions or more (shared)
// are the outer axes; those that move one condition only are that condition's inner axes, so
// the posterior factorises over the conditions given the shared ones. With m points along
// every axis the grid has m^coefficients nodes, and its sums take m^shared x sum over the
// conditions of m^(its own) terms: `nodes`. `points` is the largest odd m that keeps them
// within kJointGridNodes (at most 1001 with one axis per condition term, 401 with two); 0 when
// it is below kJointGridPoints.
struct JointGridShape {
  uint16_t coefficients = 0, shared = 0, mostOwn = 0;
  uint32_t points = 0;
  uint64_t nodes = 0;
};
JointGridShape JointGridPoints(const ParameterMap& map);

// The refusal of a model whose grid would be too coarse ("" when it has one), naming its
// number of free coefficients.
std::string JointGridRefusal(const ParameterMap& map);

struct JointPosterior {
  // (3 + levels) x the layout's count, row by row: the posterior mean, median and mode of
  // every quantity, then its equal-tailed credible limits at the levels.
  std::vector<double> post;
  uint32_t points = 0;       // per axis, of the final grid
  uint64_t nodes = 0;        // condition terms of the final grid
  uint64_t evaluations = 0;  // condition terms evaluated, scans and grids together
  double edgeShare = 0;      // the largest share of the mass at an open end of any axis
};

// The grid posterior around the joint fit theta of `data`, with `threads` threads (the same
// bits for any number). Warns where the mass at an open end of an axis is not negligible,
// naming the coefficient by `names` (when given).
JointPosterior JointGridPosterior(const JointSetup& setup, const JointLayout& layout,
                                  const ConditionData& data, const double* theta,
                                  const std::vector<double>& conf, unsigned threads,
                                  const std::vector<std::string>* names = nullptr);

}  // namespace kelvora
