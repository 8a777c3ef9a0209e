// The bounded Newton polish: projected Newton steps with an active set, step halving, Fisher
// scoring where the Hessian is not positive definite.
#include "fit/polish.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvora {
namespace {

constexpr int kMaxIterations = 50;
constexpr int kMaxHalvings = 40;
// A pivot of a Cholesky factor must stand this far above rounding, relative to the largest
// diagonal element, for the matrix to count as positive definite.
constexpr double kPivotTolerance = 1e-12;

// Solves A x = b over the m coordinates `index` of the n x n matrix `matrix` (scaled by
// 1 + ridge on its diagonal) by a Cholesky factorisation; false if that submatrix is not
// positive definite.
bool CholeskySolve(const double* matrix, uint16_t n, const std::vector<uint16_t>& index,
                   double ridge, const double* b, double* x) {
  const size_t m = index.size();
  std::vector<double> L(m * m, 0.0);
  double largest = 0.0;
  for (size_t i = 0; i < m; i++) largest = std::max(largest, std::fabs(matrix[index[i] * n + index[i]]));
  if (!(largest > 0.0) || !std::isfinite(largest)) return false;
  for (size_t j = 0; j < m; j++) {
    double d = matrix[index[j] * n + index[j]] * (1.0 + ridge) + ridge * largest;
    for (size_t k = 0; k < j; k++) d -= L[j * m + k] * L[j * m + k];
    if (!(d > kPivotTolerance * largest)) return false;
    L[j * m + j] = std::sqrt(d);
    for (size_t i = j + 1; i < m; i++) {
      double s = matrix[index[i] * n + index[j]];
      for (size_t k = 0; k < j; k++) s -= L[i * m + k] * L[j * m + k];
      L[i * m + j] = s / L[j * m + j];
    }
  }
  std::vector<double> y(m);
  for (size_t i = 0; i < m; i++) {
    double s = b[i];
    for (size_t k = 0; k < i; k++) s -= L[i * m + k] * y[k];
    y[i] = s / L[i * m + i];
  }
  for (size_t i = m; i-- > 0;) {
    double s = y[i];
    for (size_t k = i + 1; k < m; k++) s -= L[k * m + i] * x[k];
    x[i] = s / L[i * m + i];
  }
  return true;
}

// The step d = -M^-1 g over the moving coordinates: M the Hessian, or where that is not
// positive definite the expected information, shifted up on its diagonal as far as needed.
bool NewtonStep(uint16_t n, const std::vector<uint16_t>& moving, const std::vector<double>& g,
                const std::vector<double>& H, const std::vector<double>& E, double* d) {
  std::vector<double> rhs(moving.size()), x(moving.size());
  for (size_t i = 0; i < moving.size(); i++) rhs[i] = -g[moving[i]];
  bool solved = CholeskySolve(H.data(), n, moving, 0.0, rhs.data(), x.data());
  for (double ridge = 0.0; !solved && ridge <= 1.0; ridge = ridge == 0.0 ? 1e-8 : ridge * 100)
    solved = CholeskySolve(E.data(), n, moving, ridge, rhs.data(), x.data());
  if (!solved) return false;
  for (uint16_t i = 0; i < n; i++) d[i] = 0.0;
  for (size_t i = 0; i < moving.size(); i++) d[moving[i]] = x[i];
  return true;
}

bool OnLower(const PolishBox& box, const double* p, uint16_t i) { return p[i] <= box.lower[i]; }
bool OnUpper(const PolishBox& box, const double* p, uint16_t i) { return p[i] >= box.upper[i]; }

}  // namespace

PolishOutcome Polish(SmoothCost& cost, uint16_t n, double* p, const PolishBox& box,
                     double startCost, double* information) {
  PolishOutcome outcome{false, startCost};
  std::vector<double> g(n), H(n * n), E(n * n), d(n), trial(n);
  std::vector<bool> held(n);
  for (int iteration = 0; iteration < kMaxIterations; iteration++) {
    if (!cost.Derivatives(p, g.data(), H.data(), E.data())) return outcome;
    // Held: fixed, or on a bound with the cost falling outward.
    for (uint16_t i = 0; i < n; i++)
      held[i] = !box.free[i] || (OnLower(box, p, i) && g[i] > 0) || (OnUpper(box, p, i) && g[i] < 0);
    bool descended = false;
    // A second pass also holds what the first step pushed against its bound.
    for (int pass = 0; pass < 2 && !descended; pass++) {
      std::vector<uint16_t> moving;
      for (uint16_t i = 0; i < n; i++)
        if (!held[i]) moving.push_back(i);
      if (moving.empty()) {
        outcome.converged = true;
        break;
      }
      if (!NewtonStep(n, moving, g, H, E, d.data())) return outcome;
      double gain = 0.0;  // predicted by the quadratic model whose minimum the step is
      for (uint16_t i : moving) gain -= 0.5 * g[i] * d[i];
      if (!(gain >= 0.0)) return outcome;
      if (gain < kPolishGain) {
        outcome.converged = true;
        break;
      }
      double factor = 1.0;
      for (int halving = 0; halving <= kMaxHalvings && !descended; halving++, factor *= 0.5) {
        bool moved = false;
        for (uint16_t i = 0; i < n; i++) {
          trial[i] = std::clamp(p[i] + factor * d[i], box.lower[i], box.upper[i]);
          moved = moved || trial[i] != p[i];
        }
        if (!moved) break;
        const double c = cost.Cost(trial.data());
        if (c < outcome.cost) {
          descended = true;
          outcome.cost = c;
          std::copy(trial.begin(), trial.end(), p);
        }
      }
      bool pushed = false;
      for (uint16_t i : moving)
        if ((OnLower(box, p, i) && d[i] < 0) || (OnUpper(box, p, i) && d[i] > 0)) {
          held[i] = true;
          pushed = true;
        }
      if (!pushed) break;
    }
    if (outcome.converged) {
      if (information != nullptr) std::copy(E.begin(), E.end(), information);
      return outcome;
    }
    if (!descended) return outcome;  // no ascent found
  }
  return outcome;
}

}  // namespace kelvora
