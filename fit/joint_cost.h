// The first and second derivatives of the joint objective in theta, and its expected
// information, from each condition's derivatives in its own parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fit/joint_model.h"
#include "fit/fit_polish.h"
#include "fit/polish.h"

namespace kelvora {

// The gradient (nTheta), Hessian and expected information (nTheta x nTheta, row by row) of
// the joint objective (minus the log posterior) at theta: g = sum_c W_c' g_c, H = sum_c W_c'
// H_c W_c and E = sum_c W_c' E_c W_c, where W_c is condition c's 4 x nTheta block of the map's
// weights and g_c, H_c, E_c are that condition's as its own fit's polish has them
// (PsychometricCost, at its parameters). False where any is not finite.
bool JointDerivatives(JointContext& context, const double* theta, double* gradient,
                      double* hessian, double* information);

// The gradient alone, and the information alone.
bool JointGradient(JointContext& context, const double* theta, double* gradient);
bool JointInformation(JointContext& context, const double* theta, double* information);

// The joint objective as the polish climbs it, over theta. As a single fit's cost, it keeps the
// derivatives at the point last asked for: a second start's free climb begins where its held
// climb ended.
class JointCost : public SmoothCost {
 public:
  explicit JointCost(JointContext& context) : context_(context) {}
  double Cost(const double* theta) override;
  bool Derivatives(const double* theta, double* gradient, double* hessian,
                   double* information) override;

 private:
  JointContext& context_;
  bool keptOk_ = false;
  std::vector<double> keptPoint_, keptGradient_, keptHessian_, keptInformation_;
};

// The range of each coefficient (n of them), in the form the polish of every fit takes
// (FitRange): one that is a parameter itself in every condition it moves (free or shared,
// weight 1) has that parameter's range there (SearchRangeOf), the narrowest of them, and is a
// steepness where it is beta, with its end on the side where F steepens; any other is open.
struct JointRange {
  explicit JointRange(uint16_t n)
      : lower(n), upper(n), steepEnd(n), fromPrior(new bool[n]()), steepness(new bool[n]()) {}
  FitRange View() const {
    return {lower.data(), upper.data(), fromPrior.get(), steepness.get(), steepEnd.data()};
  }
  std::vector<double> lower, upper, steepEnd;
  std::unique_ptr<bool[]> fromPrior, steepness;
};
JointRange JointSearchRange(const JointContext& context, const double* theta);

// The Cholesky factor L (n x n, row by row, lower triangle) of M (n x n, positive definite, row
// by row) with `ridge` times M's largest diagonal element added to its diagonal; false when M is
// not positive definite (a pivot at or below 1e-12 times that element).
bool CholeskyFactor(uint16_t n, const std::vector<double>& M, double ridge,
                    std::vector<double>* L);

// Solves M x = b by that factor; false when M is not positive definite.
bool SolvePositiveDefinite(uint16_t n, const std::vector<double>& M, double ridge,
                           const double* b, double* x);

}  // namespace kelvora
