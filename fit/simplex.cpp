// Downhill simplex search (Nelder and Mead: reflection, expansion, one-dimensional
// contraction, shrinking towards the best vertex) over the free parameters only.
#include "fit/simplex.h"

#include <cmath>

#include "runtime/errors.h"

namespace kelvora {

namespace {

constexpr uint16_t kMaxParams = 10;
constexpr double kTolerance = 1e-06;
constexpr int16_t kMaxIterations = 1599;
constexpr double kDefaultStep = 0.05;
constexpr double kDefaultZeroStep = 0.00025;

// Working storage of the search running on this thread; nothing is allocated.
thread_local int16_t NPARAMS;
thread_local uint16_t NPOINTS;
thread_local const bool* FREE;
thread_local SimplexFunction FUNCTION;
thread_local double POINTS[kMaxParams + 1][kMaxParams];
thread_local double SCORES[kMaxParams + 1];
thread_local double TOTALS[kMaxParams];  // column sums of the free coordinates over all vertices
thread_local double TRIAL[kMaxParams];
thread_local int16_t ITERATIONS;

}  // namespace

// The trial point is g1 * TOTALS - g2 * POINTS[h]: with d free parameters, g1 = (1 - f) / d
// and g2 = g1 - f, i.e. centroid of the other vertices + f * (POINTS[h] - that centroid).
double MovePoint(uint16_t h, double f) {
  const double d = NPOINTS - 1;
  const double g1 = (1 - f) / d;
  const double g2 = g1 - f;
  for (int16_t j = 0; j < NPARAMS; j++)
    TRIAL[j] = FREE[j] ? g1 * TOTALS[j] - g2 * POINTS[h][j] : POINTS[h][j];
  const double value = FUNCTION(TRIAL);
  if (value < SCORES[h]) {
    for (int16_t j = 0; j < NPARAMS; j++) {
      if (!FREE[j]) continue;
      TOTALS[j] -= POINTS[h][j] - TRIAL[j];
      POINTS[h][j] = TRIAL[j];
    }
    SCORES[h] = value;
  }
  ITERATIONS++;
  return value;
}

int16_t SimplexSearch(uint16_t n, double* params, const bool* free, const double* sizes,
                      SimplexFunction function) {
  NPARAMS = static_cast<int16_t>(n);
  FREE = free;
  FUNCTION = function;
  ITERATIONS = 0;
  if (n < 1 || n > kMaxParams)
    Bug("SimplexSearch() cannot deal with %hu dimensions: must be from 1 to %hu.", n,
        kMaxParams);

  NPOINTS = 1;
  for (uint16_t j = 0; j < n; j++)
    if (free[j]) NPOINTS++;
  if (NPOINTS == 1) return 0;

  // Vertex v >= 1 steps away from the start along the v-th free parameter.
  for (uint16_t v = 0; v < NPOINTS; v++) {
    uint16_t freeSeen = 0;
    for (uint16_t j = 0; j < n; j++) {
      POINTS[v][j] = params[j];
      if (!free[j] || ++freeSeen != v) continue;
      double step;
      if (sizes)
        step = sizes[j];
      else
        step = params[j] == 0 ? kDefaultZeroStep : kDefaultStep * params[j];
      POINTS[v][j] += step;
    }
    SCORES[v] = function(POINTS[v]);
  }
  for (uint16_t j = 0; j < n; j++) {
    TOTALS[j] = 0;
    if (!free[j]) continue;
    for (uint16_t v = 0; v < NPOINTS; v++) TOTALS[j] += POINTS[v][j];
  }

  for (;;) {
    uint16_t h, s, l = 0;
    if (SCORES[0] > SCORES[1]) {
      h = 0;
      s = 1;
    } else {
      h = 1;
      s = 0;
    }
    for (uint16_t i = 0; i < NPOINTS; i++) {
      if (SCORES[i] <= SCORES[l]) l = i;  // ties for the lowest go to the last index
      if (SCORES[i] > SCORES[h]) {
        s = h;
        h = i;
      } else if (SCORES[i] > SCORES[s] && i != h) {
        s = i;
      }
    }

    // Relative spread of the scores; with both 0 it is NaN and the search goes on.
    const double r = 2 * std::fabs(SCORES[h] - SCORES[l]) /
                     (std::fabs(SCORES[h]) + std::fabs(SCORES[l]));
    if (r <= kTolerance) {
      for (uint16_t j = 0; j < n; j++) params[j] = POINTS[l][j];
      return ITERATIONS;
    }
    if (ITERATIONS > kMaxIterations) return static_cast<int16_t>(-ITERATIONS);

    const double t = MovePoint(h, -1);
    if (t <= SCORES[l]) {
      MovePoint(h, 2);
      continue;
    }
    if (SCORES[h] < SCORES[s]) continue;
    const double y = SCORES[h];
    if (MovePoint(h, 0.5) >= y) {
      for (uint16_t i = 0; i < NPOINTS; i++) {
        if (i == l) continue;
        for (uint16_t j = 0; j < n; j++) {
          if (!free[j]) continue;
          const double mean = 0.5 * (POINTS[i][j] + POINTS[l][j]);
          TOTALS[j] -= POINTS[i][j] - mean;
          POINTS[i][j] = mean;
        }
        SCORES[i] = function(POINTS[i]);
        ITERATIONS++;
      }
    }
  }
}

}  // namespace kelvora
