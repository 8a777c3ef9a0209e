// The first and second derivatives of the joint objective in theta, and its expected
// information, from each condition's derivatives in its own parameters.
#pragma once

#include <cstdint>
#include <vector>

#include "fit/joint_model.h"
#include "fit/polish.h"

namespace kelvora {

// The gradient (nTheta) and Hessian (nTheta x nTheta, row by row) of the joint objective
// (minus the log posterior) at theta: g = sum_c W_c' g_c and H = sum_c W_c' H_c W_c, where
// W_c is condition c's 4 x nTheta block of the map's weights. False where any is not finite.
bool JointDerivatives(const JointContext& context, const double* theta, double* gradient,
                      double* hessian);

// The gradient alone.
bool JointGradient(const JointContext& context, const double* theta, double* gradient);

// The expected information of theta: sum_c W_c' I_c W_c, with I_c the information of
// condition c at its parameters (its likelihood's at the counts the model expects, and its
// priors'). False where any element is not finite.
bool JointInformation(const JointContext& context, const double* theta, double* information);

// The joint objective as the polish climbs it, over theta.
class JointCost : public SmoothCost {
 public:
  explicit JointCost(JointContext& context) : context_(context) {}
  double Cost(const double* theta) override;
  bool Derivatives(const double* theta, double* gradient, double* hessian,
                   double* information) override;

 private:
  JointContext& context_;
};

// The range of each coefficient: one that is a parameter itself in every condition it moves
// (free or shared, weight 1) has that parameter's range there (SearchRangeOf), the narrowest
// of them; any other is open. `fromPrior` says which ranges are a prior's.
void JointSearchRange(const JointContext& context, const double* theta, double* lower,
                      double* upper, bool* fromPrior);

// Solves M x = b (n x n, positive definite, row by row) by its Cholesky factor, with `ridge`
// times M's largest diagonal element added to its diagonal; false when M is not positive
// definite.
bool SolvePositiveDefinite(uint16_t n, const std::vector<double>& M, double ridge,
                           const double* b, double* x);

}  // namespace kelvora
