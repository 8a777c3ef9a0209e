// The grid of a joint posterior: its coordinates z (the coefficients rotated and scaled by the
// fit's curvature), each condition's log posterior term on its part of the grid, and the sums
// that put the conditions together.
#pragma once

#include <cstdint>
#include <vector>

#include "fit/fit_context.h"
#include "stats/joint_fits.h"
#include "stats/posterior_grid.h"

namespace kelvora {

// Coefficient j has coordinate phi_j: log theta_j for a coefficient that is a positive beta
// itself (weight 1 in every condition it moves), theta_j otherwise; phi = centre + T z, with
// T built so that a condition's parameters depend on the shared coordinates and its own alone.
// Axis k of the grid is z_k.
struct JointGridSpace {
  const JointSetup* setup = nullptr;
  ConditionData data;
  uint16_t n = 0, conditions = 0;
  std::vector<uint16_t> shared;            // coefficients moving two conditions or more
  std::vector<std::vector<uint16_t>> own;  // per condition, those moving it alone
  std::vector<std::vector<uint16_t>> axesOf;  // per condition: shared, then its own
  std::vector<double> centre, theta;       // phi and theta at the fit
  std::vector<char> logAxis;
  std::vector<char> jacobian;  // a log axis whose parameter has a prior: its density gains theta
  std::vector<double> T;       // n x n, row by row
  std::vector<GridAxis> axes;  // one per coefficient: z_k's range and points
  // Per condition, the flat prior of alpha and beta where the job gives them none:
  // [floor, ceiling] of alpha, and of beta (of log beta where betaLog).
  struct Flat {
    double alpha[2], beta[2];
    bool betaLog;
  };
  std::vector<Flat> flat;
  unsigned threads = 0;  // 0: one per core
  uint64_t evaluations = 0;

  uint64_t SharedNodes() const;
  uint64_t OwnNodes(uint16_t c) const;
  uint64_t Terms() const;  // sum over the conditions of SharedNodes() x OwnNodes(c)
  // The grid axes' values at node `index` of condition c's part (shared axes first, the last
  // fastest) into z (n values; the others untouched).
  void NodeAxes(uint16_t c, uint64_t index, double* z) const;
  // theta at z (the coefficients condition c's parameters depend on; others at the fit).
  void Theta(uint16_t c, const double* z, double* theta) const;
};

// The space around the fit theta: coordinates, the map T from the fit's curvature, and the
// flat priors' ranges. Ranges and points are left to SizeJointGrid.
JointGridSpace MakeJointGridSpace(const JointSetup& setup, const ConditionData& data,
                                  const double* theta, unsigned threads);

// Condition c's log posterior term at z, in grid units: its log posterior (its priors as the
// joint fit counts them) plus the log Jacobian of its log axes that have a prior (condition 0
// takes the shared ones'); -INF outside the support. `context` is condition c's.
double ConditionTerm(const JointGridSpace& space, uint16_t c, FitContext& context,
                     const double* z, double* theta);

// Every condition's terms on the grid with the axes' current points, and their sums.
struct JointGridValues {
  std::vector<std::vector<double>> term;  // per condition: at each node of its part
  std::vector<double> inner;  // conditions x shared nodes: log of the sum of exp(term) x own weights
  std::vector<double> outer;  // per shared node: log of its mass (sum of inner, shared weights)
  double top = 0;             // the highest outer
};
JointGridValues EvaluateJointGrid(JointGridSpace& space);

// The marginal mass of every axis's nodes (marginals[k], axes[k].points each), relative to the
// highest shared node, its own axis not halved at its ends.
void JointGridMarginals(const JointGridSpace& space, const JointGridValues& values,
                        std::vector<std::vector<double>>& marginals);

// The trapezoid weight of node `index` over the axes `axes`.
double TrapezoidWeight(const JointGridSpace& space, const std::vector<uint16_t>& axes,
                       uint64_t index);

// Ranges of every axis that hold all but a negligible share of the posterior (SearchRanges),
// then the final grid's points (JointGridPoints).
void SizeJointGrid(JointGridSpace& space);

}  // namespace kelvora
