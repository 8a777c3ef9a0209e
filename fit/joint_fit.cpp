// The search of a joint fit: the simplex over theta, restarted where it stops.
#include "fit/joint_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fit/fitdriver.h"
#include "fit/joint_cost.h"
#include "fit/simplex.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace kelvora {

namespace {

// A restart that gains less than this share of the objective ends the search; every restart
// builds a fresh simplex, which the first one's collapse along a ridge does not survive.
constexpr double kRestartGain = 1e-10;
constexpr int kMaxRestarts = 1;

// The polish stops once a Newton step would gain less than this in the log posterior.
constexpr double kPolishGain = 1e-10;
constexpr int kPolishIterations = 50;
constexpr int kPolishHalvings = 40;

// Newton steps from where the simplex ended, each halved until the objective falls (a step
// out of a prior's range meets INF and is halved back into it); the Hessian where it is
// positive definite, else the expected information, raised on its diagonal as needed.
bool Polish(JointContext& context, double* theta, double cost) {
  const uint16_t n = context.map->nTheta;
  std::vector<double> g(n), H(n * n), E(n * n), d(n), trial(n), minusG(n);
  for (int iteration = 0; iteration < kPolishIterations; iteration++) {
    if (!JointDerivatives(context, theta, g.data(), H.data())) return false;
    for (uint16_t i = 0; i < n; i++) minusG[i] = -g[i];
    bool solved = SolvePositiveDefinite(n, H, 0, minusG.data(), d.data());
    if (!solved && JointInformation(context, theta, E.data()))
      for (double ridge = 0; !solved && ridge <= 1; ridge = ridge == 0 ? 1e-8 : ridge * 100)
        solved = SolvePositiveDefinite(n, E, ridge, minusG.data(), d.data());
    if (!solved) return false;
    double gain = 0;  // of the quadratic model whose minimum the step is
    for (uint16_t i = 0; i < n; i++) gain -= 0.5 * g[i] * d[i];
    if (!(gain >= 0)) return false;
    if (gain < kPolishGain) return true;
    bool descended = false;
    double factor = 1;
    for (int halving = 0; halving <= kPolishHalvings && !descended; halving++, factor *= 0.5) {
      for (uint16_t i = 0; i < n; i++) trial[i] = theta[i] + factor * d[i];
      const double next = JointNegLogPosterior(context, trial.data());
      if (next < cost) {
        descended = true;
        cost = next;
        std::copy(trial.begin(), trial.end(), theta);
      }
    }
    if (!descended) return false;
  }
  return false;
}

}  // namespace

void JointSimplexSizes(JointContext& context, const double* theta, double* sizes) {
  const ParameterMap& map = *context.map;
  for (uint16_t j = 0; j < map.nTheta; j++) sizes[j] = INF;
  for (uint16_t c = 0; c < map.conditions; c++) {
    double p[4];
    map.Apply(theta, c, p);
    FitContext& condition = context.conditions[c];
    PsychSetSimplexSizes(condition, p);
    for (uint16_t j = 0; j < map.nTheta; j++)
      for (int k = 0; k < 4; k++) {
        const double w = std::fabs(map.Weight(c, k, j));
        if (w > 0) sizes[j] = std::fmin(sizes[j], std::fabs(condition.simplexSizes[k]) / w);
      }
  }
  for (uint16_t j = 0; j < map.nTheta; j++)
    if (!std::isfinite(sizes[j])) Bug("JointSimplexSizes(): theta[%hu] moves no parameter", j);
}

int16_t FitJoint(JointContext& context, const double* start, const double* sizes, double* theta,
                 bool* converged) {
  const uint16_t n = context.map->nTheta;
  std::vector<double> at(start, start + n);
  bool free[kSimplexMaxParams];
  std::fill(free, free + kSimplexMaxParams, true);
  double cost = JointNegLogPosterior(context, at.data());
  bool failed = !std::isfinite(cost);
  for (int restart = 0; !failed && restart <= kMaxRestarts; restart++) {
    if (SimplexSearch(n, at.data(), free, sizes, JointSearchObjective, &context) < 0) {
      failed = true;
      break;
    }
    const double next = JointNegLogPosterior(context, at.data());
    const bool gained = cost - next > kRestartGain * std::fabs(next);
    cost = next;
    if (!gained) break;

  }
  const bool reached = !failed && Polish(context, at.data(), cost);
  if (converged != nullptr) *converged = reached;
  for (uint16_t j = 0; j < n; j++) theta[j] = failed ? NaN : at[j];
  return failed ? -1 : 0;
}

}  // namespace kelvora
