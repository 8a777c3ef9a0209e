// Downhill simplex search (Nelder and Mead: reflection, expansion, one-dimensional
// contraction, shrinking towards the best vertex) over the free parameters only.
#include "fit/simplex.h"

#include <cmath>

#include "runtime/errors.h"

namespace kelvora {

namespace {

constexpr uint16_t kMaxParams = kSimplexMaxParams;
constexpr double kTolerance = 1e-06;
constexpr int16_t kMaxIterations = 1599;
constexpr double kDefaultStep = 0.05;
constexpr double kDefaultZeroStep = 0.00025;

// The working state of one search; nothing is allocated.
class Simplex {
 public:
  Simplex(uint16_t n, const bool* free, ObjectiveFunction function, void* context)
      : nParams_(static_cast<int16_t>(n)), free_(free), function_(function), context_(context) {}

  int16_t Search(double* params, const double* sizes);

 private:
  double Evaluate(const double* p) { return function_(p, context_); }
  double MovePoint(uint16_t h, double f);

  const int16_t nParams_;
  const bool* const free_;
  const ObjectiveFunction function_;
  void* const context_;
  uint16_t nPoints_ = 1;
  int16_t iterations_ = 0;
  // Every entry in use is written before it is read.
  double points_[kMaxParams + 1][kMaxParams];
  double scores_[kMaxParams + 1];
  double totals_[kMaxParams];  // column sums of the free coordinates over all vertices
  double trial_[kMaxParams];
};

// The trial point is g1 * totals - g2 * points[h]: with d free parameters, g1 = (1 - f) / d
// and g2 = g1 - f, i.e. centroid of the other vertices + f * (points[h] - that centroid).
double Simplex::MovePoint(uint16_t h, double f) {
  const double d = nPoints_ - 1;
  const double g1 = (1 - f) / d;
  const double g2 = g1 - f;
  for (int16_t j = 0; j < nParams_; j++)
    trial_[j] = free_[j] ? g1 * totals_[j] - g2 * points_[h][j] : points_[h][j];
  const double value = Evaluate(trial_);
  if (value < scores_[h]) {
    for (int16_t j = 0; j < nParams_; j++) {
      if (!free_[j]) continue;
      totals_[j] -= points_[h][j] - trial_[j];
      points_[h][j] = trial_[j];
    }
    scores_[h] = value;
  }
  iterations_++;
  return value;
}

int16_t Simplex::Search(double* params, const double* sizes) {
  const uint16_t n = static_cast<uint16_t>(nParams_);
  for (uint16_t j = 0; j < n; j++)
    if (free_[j]) nPoints_++;
  if (nPoints_ == 1) return 0;

  // Vertex v >= 1 steps away from the start along the v-th free parameter.
  for (uint16_t v = 0; v < nPoints_; v++) {
    uint16_t freeSeen = 0;
    for (uint16_t j = 0; j < n; j++) {
      points_[v][j] = params[j];
      if (!free_[j] || ++freeSeen != v) continue;
      double step;
      if (sizes)
        step = sizes[j];
      else
        step = params[j] == 0 ? kDefaultZeroStep : kDefaultStep * params[j];
      points_[v][j] += step;
    }
    scores_[v] = Evaluate(points_[v]);
  }
  for (uint16_t j = 0; j < n; j++) {
    totals_[j] = 0;
    if (!free_[j]) continue;
    for (uint16_t v = 0; v < nPoints_; v++) totals_[j] += points_[v][j];
  }

  for (;;) {
    uint16_t h, s, l = 0;
    if (scores_[0] > scores_[1]) {
      h = 0;
      s = 1;
    } else {
      h = 1;
      s = 0;
    }
    for (uint16_t i = 0; i < nPoints_; i++) {
      if (scores_[i] <= scores_[l]) l = i;  // ties for the lowest go to the last index
      if (scores_[i] > scores_[h]) {
        s = h;
        h = i;
      } else if (scores_[i] > scores_[s] && i != h) {
        s = i;
      }
    }

    // Relative spread of the scores; with both 0 it is NaN and the search goes on.
    const double r = 2 * std::fabs(scores_[h] - scores_[l]) /
                     (std::fabs(scores_[h]) + std::fabs(scores_[l]));
    if (r <= kTolerance) {
      for (uint16_t j = 0; j < n; j++) params[j] = points_[l][j];
      return iterations_;
    }
    if (iterations_ > kMaxIterations) return static_cast<int16_t>(-iterations_);

    const double t = MovePoint(h, -1);
    if (t <= scores_[l]) {
      MovePoint(h, 2);
      continue;
    }
    if (scores_[h] < scores_[s]) continue;
    const double y = scores_[h];
    if (MovePoint(h, 0.5) >= y) {
      for (uint16_t i = 0; i < nPoints_; i++) {
        if (i == l) continue;
        for (uint16_t j = 0; j < n; j++) {
          if (!free_[j]) continue;
          const double mean = 0.5 * (points_[i][j] + points_[l][j]);
          totals_[j] -= points_[i][j] - mean;
          points_[i][j] = mean;
        }
        scores_[i] = Evaluate(points_[i]);
        iterations_++;
      }
    }
  }
}

}  // namespace

int16_t SimplexSearch(uint16_t n, double* params, const bool* free, const double* sizes,
                      ObjectiveFunction function, void* context) {
  if (n < 1 || n > kMaxParams)
    Bug("SimplexSearch() cannot deal with %hu dimensions: must be from 1 to %hu.", n,
        kMaxParams);
  Simplex simplex(n, free, function, context);
  return simplex.Search(params, sizes);
}

}  // namespace kelvora
