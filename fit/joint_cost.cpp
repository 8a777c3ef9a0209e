// Derivatives of the joint objective by the chain rule through the parameter map.
#include "fit/joint_cost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fit/psychometric_cost.h"
#include "model/model.h"
#include "runtime/numeric.h"

namespace kelvora {

namespace {

// Adds W_c' M W_c (M: 4 x 4, row by row) to `into` (nTheta x nTheta).
void AddProjected(const ParameterMap& map, uint16_t c, const double* M, double* into) {
  // Works on one condition's 4 x 4 matrix: entry (i, j) gains wi * M[k][l] * wj over all k and l.
  // If theta[0] moves parameter 0 with weight 1 and theta[1] moves parameter 1 with weight 0.5,
  // entry (0, 1) gains 0.5 * M[1].
  const uint16_t n = map.nTheta;
  for (uint16_t i = 0; i < n; i++)
    for (int k = 0; k < 4; k++) {
      const double wi = map.Weight(c, k, i);
      // Beyond saving work, this keeps a non-finite element of M out of the sum when its weight is
      // 0, since 0 times infinity is NaN.
      if (wi == 0) continue;
      for (uint16_t j = 0; j < n; j++)
        for (int l = 0; l < 4; l++) {
          const double wj = map.Weight(c, l, j);
          if (wj != 0) into[i * n + j] += wi * M[k * 4 + l] * wj;
        }
    }
}

bool AllFinite(const double* v, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

bool CholeskyFactor(uint16_t n, const std::vector<double>& M, double ridge,
                    std::vector<double>* factor) {
  double largest = 0;
  // The largest diagonal element sets the scale of both the ridge and the pivot test, so neither
  // depends on the units of M.
  for (uint16_t i = 0; i < n; i++) largest = std::fmax(largest, std::fabs(M[i * n + i]));
  if (!(largest > 0)) return false;
  std::vector<double>& L = *factor;
  L.assign(n * n, 0.0);
  for (uint16_t j = 0; j < n; j++) {
    double d = M[j * n + j] + ridge * largest;
    for (uint16_t k = 0; k < j; k++) d -= L[j * n + k] * L[j * n + k];
    // Written as a negated comparison so that a NaN pivot fails too, before the square root and
    // the divisions by it.
    if (!(d > 1e-12 * largest)) return false;
    L[j * n + j] = std::sqrt(d);
    // Column j needs only the columns before it. With ridge 0, M = {4, 2, 2, 3} gives L = {2, 0,
    // 1, sqrt(2)}.
    for (uint16_t i = j + 1; i < n; i++) {
      double v = M[i * n + j];
      for (uint16_t k = 0; k < j; k++) v -= L[i * n + k] * L[j * n + k];
      L[i * n + j] = v / L[j * n + j];
    }
  }
  return true;
}

bool SolvePositiveDefinite(uint16_t n, const std::vector<double>& M, double ridge,
                           const double* b, double* x) {
  std::vector<double> L;
  if (!CholeskyFactor(n, M, ridge, &L)) return false;
  std::vector<double> y(n);
  // Forward substitution for L y = b. It finishes reading b before x is written, so both may be
  // the same array.
  for (uint16_t i = 0; i < n; i++) {
    double v = b[i];
    for (uint16_t k = 0; k < i; k++) v -= L[i * n + k] * y[k];
    y[i] = v / L[i * n + i];
  }
  // Back substitution for L' x = y, reading L by columns as its transpose. The index is tested
  // before it is decremented because an unsigned i >= 0 would never end the loop.
  for (uint16_t i = n; i-- > 0;) {
    double v = y[i];
    for (uint16_t k = i + 1; k < n; k++) v -= L[k * n + i] * x[k];
    x[i] = v / L[i * n + i];
  }
  return true;
}

double JointCost::Cost(const double* theta) { return JointNegLogPosterior(context_, theta); }

bool JointCost::Derivatives(const double* theta, double* gradient, double* hessian,
                            double* information) {
  const size_t n = context_.map->nTheta;
  // The comparison is bitwise, so -0.0 and 0.0 count as different points and merely cost a
  // recomputation. Only theta is compared: the data, models and map must stay unchanged while this
  // object is in use.
  if (keptPoint_.empty() || std::memcmp(theta, keptPoint_.data(), n * sizeof(double)) != 0) {
    keptPoint_.assign(theta, theta + n);
    keptGradient_.resize(n);
    keptHessian_.resize(n * n);
    keptInformation_.resize(n * n);
    // The verdict is kept with the arrays, so a repeated request at a failed point fails again
    // without recomputing.
    keptOk_ = JointDerivatives(context_, theta, keptGradient_.data(), keptHessian_.data(),
                               keptInformation_.data());
  }
  std::copy(keptGradient_.begin(), keptGradient_.end(), gradient);
  std::copy(keptHessian_.begin(), keptHessian_.end(), hessian);
  std::copy(keptInformation_.begin(), keptInformation_.end(), information);
  return keptOk_;
}

JointRange JointSearchRange(const JointContext& context, const double* theta) {
  const ParameterMap& map = *context.map;
  JointRange out(map.nTheta);
  for (uint16_t j = 0; j < map.nTheta; j++) {
    // Starts open; each condition that theta[j] moves can then only narrow it. Ranges [0, 10] and
    // [2, 8] leave [2, 8].
    out.lower[j] = -INF;
    out.upper[j] = INF;
    const int k = map.ParameterOf(j);
    // With the asymptotes tied, the guess rate's weights are the lapse rate's.
    auto tiedGuess = [&](uint16_t c, int l) {
      return l == GAMMA && k == LAMBDA && context.conditions[c].model->lambdaEqualsGamma;
    };
    bool plain = k >= 0;
    for (uint16_t c = 0; c < map.conditions && plain; c++)
      for (int l = 0; l < 4; l++) {
        const double w = map.Weight(c, l, j);
        // A weight other than 1 puts theta[j] on another scale than the parameter, so the
        // parameter's limits could not be used for it as they stand.
        if (w != 0 && ((l != k && !tiedGuess(c, l)) || w != 1)) plain = false;
      }
    out.steepEnd[j] = NaN;
    if (!plain) continue;
    out.steepness[j] = k == BETA;
    // The side where F steepens is the same in every condition: theta[j] is their beta.
    int steepSide = 0;  // 1 above, -1 below, 0 none
    for (uint16_t c = 0; c < map.conditions; c++) {
      // A condition whose parameter does not depend on theta[j] must not narrow its range.
      if (map.Weight(c, k, j) == 0) continue;
      double p[4];
      map.Apply(theta, c, p);
      const FitContext& condition = context.conditions[c];
      const SearchRange range = SearchRangeOf(condition.data, condition.model, false, p);
      out.lower[j] = std::fmax(out.lower[j], range.lower[k]);
      out.upper[j] = std::fmin(out.upper[j], range.upper[k]);
      out.fromPrior[j] = out.fromPrior[j] || range.fromPrior[k];
      if (k == BETA && !std::isnan(range.steepEnd))
        steepSide = range.steepEnd == range.upper[BETA] ? 1 : -1;
    }
    // Taken from the narrowed range, not from one condition's: with upper ends 10 and 8 and the
    // steep side above, the steep end is 8.
    if (steepSide != 0) out.steepEnd[j] = steepSide > 0 ? out.upper[j] : out.lower[j];
  }
  return out;
}

bool JointDerivatives(JointContext& context, const double* theta, double* gradient,
                      double* hessian, double* information) {
  const ParameterMap& map = *context.map;
  const uint16_t n = map.nTheta;
  // The loop below only adds, so whatever the caller's arrays held has to be cleared first.
  std::fill(gradient, gradient + n, 0.0);
  std::fill(hessian, hessian + n * n, 0.0);
  std::fill(information, information + n * n, 0.0);
  for (uint16_t c = 0; c < map.conditions; c++) {
    double p[4], g[4], H[16], E[16];
    map.Apply(theta, c, p);
    PsychometricCost cost(context.conditions[c]);
    // On this early return the outputs hold the sums of the earlier conditions only, so they mean
    // nothing after false.
    if (!cost.Derivatives(p, g, H, E)) return false;
    // Chain rule: a theta shared with weight 1 by two conditions whose slopes are 3 and -1 gets a
    // gradient of 2.
    for (uint16_t i = 0; i < n; i++)
      for (int k = 0; k < 4; k++) gradient[i] += map.Weight(c, k, i) * g[k];
    AddProjected(map, c, H, hessian);
    AddProjected(map, c, E, information);
  }
  return AllFinite(gradient, n) && AllFinite(hessian, n * n) && AllFinite(information, n * n);
}

bool JointGradient(JointContext& context, const double* theta, double* gradient) {
  const size_t n = context.map->nTheta;
  // Scratch space, as JointDerivatives writes all three results; this costs as much as the full
  // call.
  std::vector<double> H(n * n), E(n * n);
  return JointDerivatives(context, theta, gradient, H.data(), E.data());
}

bool JointInformation(JointContext& context, const double* theta, double* information) {
  const size_t n = context.map->nTheta;
  std::vector<double> g(n), H(n * n);
  return JointDerivatives(context, theta, g.data(), H.data(), information);
}

}  // namespace kelvora
