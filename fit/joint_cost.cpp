// Derivatives of the joint objective by the chain rule through the parameter map.
#include "fit/joint_cost.h"

#include <cmath>
#include <vector>

#include "fit/objective.h"
#include "fit/psychometric_cost.h"
#include "runtime/numeric.h"
#include "model/shape.h"
#include "records/dataset.h"

namespace kelvora {

namespace {

// Adds W_c' M W_c (M: 4 x 4, row by row) to `into` (nTheta x nTheta).
void AddProjected(const ParameterMap& map, uint16_t c, const double (&M)[4][4], double* into) {
  const uint16_t n = map.nTheta;
  for (uint16_t i = 0; i < n; i++)
    for (int k = 0; k < 4; k++) {
      const double wi = map.Weight(c, k, i);
      if (wi == 0) continue;
      for (uint16_t j = 0; j < n; j++)
        for (int l = 0; l < 4; l++) {
          const double wj = map.Weight(c, l, j);
          if (wj != 0) into[i * n + j] += wi * M[k][l] * wj;
        }
    }
}

bool AllFinite(const double* v, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

bool SolvePositiveDefinite(uint16_t n, const std::vector<double>& M, double ridge,
                           const double* b, double* x) {
  double largest = 0;
  for (uint16_t i = 0; i < n; i++) largest = std::fmax(largest, std::fabs(M[i * n + i]));
  if (!(largest > 0)) return false;
  std::vector<double> L(n * n, 0.0);
  for (uint16_t j = 0; j < n; j++) {
    double d = M[j * n + j] + ridge * largest;
    for (uint16_t k = 0; k < j; k++) d -= L[j * n + k] * L[j * n + k];
    if (!(d > 1e-12 * largest)) return false;
    L[j * n + j] = std::sqrt(d);
    for (uint16_t i = j + 1; i < n; i++) {
      double v = M[i * n + j];
      for (uint16_t k = 0; k < j; k++) v -= L[i * n + k] * L[j * n + k];
      L[i * n + j] = v / L[j * n + j];
    }
  }
  std::vector<double> y(n);
  for (uint16_t i = 0; i < n; i++) {
    double v = b[i];
    for (uint16_t k = 0; k < i; k++) v -= L[i * n + k] * y[k];
    y[i] = v / L[i * n + i];
  }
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
  return JointDerivatives(context_, theta, gradient, hessian) &&
         JointInformation(context_, theta, information);
}

void JointSearchRange(const JointContext& context, const double* theta, double* lower,
                      double* upper, bool* fromPrior) {
  const ParameterMap& map = *context.map;
  for (uint16_t j = 0; j < map.nTheta; j++) {
    lower[j] = -INF;
    upper[j] = INF;
    fromPrior[j] = false;
    const int k = map.ParameterOf(j);
    bool plain = k >= 0;
    for (uint16_t c = 0; c < map.conditions && plain; c++)
      for (int l = 0; l < 4; l++) {
        const double w = map.Weight(c, l, j);
        if (w != 0 && (l != k || w != 1)) plain = false;
      }
    if (!plain) continue;
    for (uint16_t c = 0; c < map.conditions; c++) {
      if (map.Weight(c, k, j) == 0) continue;
      double p[4];
      map.Apply(theta, c, p);
      const FitContext& condition = context.conditions[c];
      const SearchRange range = SearchRangeOf(condition.data, condition.model, false, p);
      if (range.lower[k] > lower[j]) lower[j] = range.lower[k];
      if (range.upper[k] < upper[j]) upper[j] = range.upper[k];
      fromPrior[j] = fromPrior[j] || range.fromPrior[k];
    }
  }
}

bool JointDerivatives(const JointContext& context, const double* theta, double* gradient,
                      double* hessian) {
  const ParameterMap& map = *context.map;
  const uint16_t n = map.nTheta;
  for (uint16_t i = 0; i < n; i++) gradient[i] = 0;
  for (uint32_t i = 0; i < n * n; i++) hessian[i] = 0;
  for (uint16_t c = 0; c < map.conditions; c++) {
    double p[4];
    map.Apply(theta, c, p);
    const FitContext& condition = context.conditions[c];
    double g[4], H[4][4];
    for (int k = 0; k < 4; k++) {
      g[k] = -LogPosteriorDerivative(condition, p, static_cast<int16_t>(k));
      for (int l = 0; l <= k; l++)
        H[k][l] = H[l][k] = -LogPosteriorDerivative(condition, p, wrt_both(l, k));
    }
    for (uint16_t i = 0; i < n; i++)
      for (int k = 0; k < 4; k++) gradient[i] += map.Weight(c, k, i) * g[k];
    AddProjected(map, c, H, hessian);
  }
  return AllFinite(gradient, n) && AllFinite(hessian, n * n);
}

bool JointGradient(const JointContext& context, const double* theta, double* gradient) {
  const ParameterMap& map = *context.map;
  for (uint16_t i = 0; i < map.nTheta; i++) gradient[i] = 0;
  for (uint16_t c = 0; c < map.conditions; c++) {
    double p[4];
    map.Apply(theta, c, p);
    for (int k = 0; k < 4; k++) {
      bool moved = false;
      for (uint16_t i = 0; i < map.nTheta; i++) moved = moved || map.Weight(c, k, i) != 0;
      if (!moved) continue;
      const double g = -LogPosteriorDerivative(context.conditions[c], p, static_cast<int16_t>(k));
      for (uint16_t i = 0; i < map.nTheta; i++) gradient[i] += map.Weight(c, k, i) * g;
    }
  }
  return AllFinite(gradient, map.nTheta);
}

bool JointInformation(const JointContext& context, const double* theta, double* information) {
  const ParameterMap& map = *context.map;
  const uint16_t n = map.nTheta;
  for (uint32_t i = 0; i < n * n; i++) information[i] = 0;
  for (uint16_t c = 0; c < map.conditions; c++) {
    double p[4];
    map.Apply(theta, c, p);
    const FitContext& condition = context.conditions[c];
    const DataSet* data = condition.data;
    // The counts the model expects at the data's stimulus values and numbers of trials.
    DataSet expected{};
    AllocateDataSet(&expected, data->nPoints);
    const ShapeFunction shape = condition.model->shape;
    for (uint16_t b = 0; b < data->nPoints; b++) {
      const double trials = data->nRight[b] + data->nWrong[b];
      const double psi = p[2] + (1 - p[2] - p[3]) * shape(0, data->x[b], p[0], p[1], solve, F);
      expected.x[b] = data->x[b];
      expected.nRight[b] = psi * trials;
      expected.nWrong[b] = trials - psi * trials;
    }
    FitContext atExpected = condition;
    atExpected.data = &expected;
    double I[4][4];
    for (int k = 0; k < 4; k++)
      for (int l = 0; l <= k; l++)
        I[k][l] = I[l][k] = -LogPosteriorDerivative(atExpected, p, wrt_both(l, k));
    DisposeDataSet(&expected);
    AddProjected(map, c, I, information);
  }
  return AllFinite(information, n * n);
}

}  // namespace kelvora
