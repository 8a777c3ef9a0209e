// A joint model of several conditions fitted together: every condition's parameters are an
// affine function of one vector theta, so that conditions can share a parameter, fix it, or
// have it follow a linear model across them.
#pragma once

#include <cstdint>
#include <vector>

#include "fit/fit_context.h"
#include "model/model.h"

namespace kelvora {

// p[c][k] = offset[c][k] + sum_j weight[c][k][j] theta[j] for condition c and parameter k
// (alpha, beta, gamma, lambda). Each theta moves one parameter only.
struct ParameterMap {
  uint16_t conditions = 0;
  uint16_t nTheta = 0;
  std::vector<double> offset;  // conditions x 4
  std::vector<double> weight;  // conditions x 4 x nTheta

  ParameterMap() = default;
  ParameterMap(uint16_t conditions, uint16_t nTheta);
  double& Offset(uint16_t c, int k) { return offset[c * 4u + k]; }
  double& Weight(uint16_t c, int k, uint16_t j) { return weight[(c * 4u + k) * nTheta + j]; }
  double Offset(uint16_t c, int k) const { return offset[c * 4u + k]; }
  double Weight(uint16_t c, int k, uint16_t j) const {
    return weight[(c * 4u + k) * nTheta + j];
  }
  // The parameters (alpha, beta, gamma, lambda) of condition c at theta.
  void Apply(const double* theta, uint16_t c, double* p) const;
  // The parameter theta[j] moves, or -1 when it moves none.
  int ParameterOf(uint16_t j) const;
  // True when parameter k is the same function of theta in every condition.
  bool SameInEveryCondition(int k) const;
};

// The joint fit's context: one fit context per condition (its data and model, in the
// natural form alpha, beta, gamma, lambda) and the map from theta to them. Whoever makes it
// owns it and what it points at.
struct JointContext {
  std::vector<FitContext> conditions;
  const ParameterMap* map = nullptr;
  uint64_t evaluations = 0;
};

// The joint objective: the sum over the conditions of each one's negative log posterior at
// its parameters; INF where any condition's model forbids them.
double JointNegLogPosterior(JointContext& context, const double* theta);
// The same for the searches, whose context is a JointContext.
double JointSearchObjective(const double* theta, void* jointContext);

// The models of the conditions of a joint fit, made from one model each, such that a prior
// counts once where the map makes what it is on the same in every condition (a shared
// parameter, or a threshold whose alpha and beta are both shared) and once per condition
// otherwise: the second and later conditions lose the priors that the first one already
// counts. Bounds are kept in the first, which holds the same value.
void CountSharedPriorsOnce(const ParameterMap& map, std::vector<Model>& models);

}  // namespace kelvora
