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
// Within this predicted difference of the log posterior a second start has reached the
// neighbourhood of a known maximum.
constexpr double kSameMaximum = 1e-3;
// A step towards a bound that covers less than this share of the way creeps; a bound within
// this share of the range is near.
constexpr double kCreep = 0.5;
constexpr double kNear = 0.05;

// Up to this many coordinates the working storage lives on the stack: a fit polished on a
// helper thread then takes nothing from the heap (where a thread's first allocation would
// reserve an arena of its own).
constexpr uint16_t kStackCoordinates = 8;

// The polish's working storage, taken once per call.
struct Work {
  // What each coordinate does in the step being made.
  enum State : uint8_t { kMoving, kHeld, kPinned };

  explicit Work(uint16_t n) : n(n) {
    const bool small = n <= kStackCoordinates;
    if (!small) {
      heapValues.resize(3 * n * n + 7 * n);
      heapStates.resize(2 * n);
      heapMoving.resize(n);
    }
    double* v = small ? stackValues : heapValues.data();
    for (double** slot : {&g, &H, &E, &L}) {
      *slot = v;
      v += slot == &g ? n : n * n;
    }
    for (double** slot : {&d, &dSaved, &trial, &rhs, &x, &y}) {
      *slot = v;
      v += n;
    }
    state = small ? stackStates : heapStates.data();
    saved = state + n;
    moving = small ? stackMoving : heapMoving.data();
  }
  uint16_t n;
  double *g, *H, *E, *L, *d, *dSaved, *trial, *rhs, *x, *y;
  State *state, *saved;
  uint16_t* moving;

 private:
  static constexpr int kK = kStackCoordinates;
  double stackValues[3 * kK * kK + 7 * kK];
  State stackStates[2 * kK];
  uint16_t stackMoving[kK];
  std::vector<double> heapValues;
  std::vector<State> heapStates;
  std::vector<uint16_t> heapMoving;
};

// Solves M x = rhs over the coordinates in `index` (m of them) of the n x n matrix M, shifted
// up by `ridge` (relative) on its diagonal, by a Cholesky factorisation; false if that
// submatrix is not positive definite.
bool CholeskySolve(Work& w, const double* M, size_t m, double ridge) {
  const uint16_t n = w.n;
  const uint16_t* index = w.moving;
  double largest = 0.0;
  for (size_t i = 0; i < m; i++) largest = std::max(largest, std::fabs(M[index[i] * n + index[i]]));
  if (!(largest > 0.0) || !std::isfinite(largest)) return false;
  double* L = w.L;
  for (size_t j = 0; j < m; j++) {
    double s = M[index[j] * n + index[j]] * (1.0 + ridge) + ridge * largest;
    for (size_t k = 0; k < j; k++) s -= L[j * m + k] * L[j * m + k];
    if (!(s > kPivotTolerance * largest)) return false;
    L[j * m + j] = std::sqrt(s);
    for (size_t i = j + 1; i < m; i++) {
      double t = M[index[i] * n + index[j]];
      for (size_t k = 0; k < j; k++) t -= L[i * m + k] * L[j * m + k];
      L[i * m + j] = t / L[j * m + j];
    }
  }
  for (size_t i = 0; i < m; i++) {
    double s = w.rhs[i];
    for (size_t k = 0; k < i; k++) s -= L[i * m + k] * w.y[k];
    w.y[i] = s / L[i * m + i];
  }
  for (size_t i = m; i-- > 0;) {
    double s = w.y[i];
    for (size_t k = i + 1; k < m; k++) s -= L[k * m + i] * w.x[k];
    w.x[i] = s / L[i * m + i];
  }
  return true;
}

// The step d = -M^-1 g over the moving coordinates: M the Hessian, or where that is not
// positive definite the expected information, shifted up on its diagonal as far as needed.
// A pinned coordinate goes onto the bound its gradient points at; the moving ones then take
// the minimum of the quadratic model given that move: M_mm d_m = -(g_m + M_mp d_p).
bool NewtonStep(Work& w, const PolishBox& box, const double* p) {
  const uint16_t n = w.n;
  size_t m = 0;
  for (uint16_t i = 0; i < n; i++) {
    w.d[i] = 0.0;
    if (w.state[i] == Work::kPinned) w.d[i] = (w.g[i] > 0 ? box.lower[i] : box.upper[i]) - p[i];
    if (w.state[i] == Work::kMoving) w.moving[m++] = i;
  }
  if (m == 0) return true;
  auto solve = [&](const double* M, double ridge) {
    for (size_t a = 0; a < m; a++) {
      const uint16_t i = w.moving[a];
      w.rhs[a] = -w.g[i];
      for (uint16_t j = 0; j < n; j++)
        if (w.state[j] == Work::kPinned) w.rhs[a] -= M[i * n + j] * w.d[j];
    }
    return CholeskySolve(w, M, m, ridge);
  };
  bool solved = solve(w.H, 0.0);
  for (double ridge = 0.0; !solved && ridge <= 1.0; ridge = ridge == 0.0 ? 1e-8 : ridge * 100)
    solved = solve(w.E, ridge);
  if (!solved) return false;
  for (size_t a = 0; a < m; a++) w.d[w.moving[a]] = w.x[a];
  return true;
}

// Where the step has coordinate i go: p + factor d, inside the box (a pinned coordinate's d
// takes it to its bound).
double StepTo(const Work& w, const PolishBox& box, const double* p, uint16_t i, double factor) {
  return std::clamp(p[i] + factor * w.d[i], box.lower[i], box.upper[i]);
}

// 0.5 (p - q)' E (p - q), E the information at the maximum q: how much lower the log posterior
// at p is predicted to be than at q, were p on q's hill.
double QuadraticDistance(uint16_t n, const double* p, const double* q, const double* E) {
  double s = 0.0;
  for (uint16_t i = 0; i < n; i++)
    for (uint16_t j = 0; j < n; j++) s += (p[i] - q[i]) * E[i * n + j] * (p[j] - q[j]);
  return 0.5 * s;
}

// Whether coordinate i creeps towards a bound near it: its step and its gradient point there,
// it is within kNear of its range from the bound, and the step covers less than kCreep of the
// way.
bool HeadingForBound(const Work& w, const PolishBox& box, const double* p, uint16_t i) {
  if (w.state[i] != Work::kMoving) return false;
  const double width = box.upper[i] - box.lower[i];
  if (!std::isfinite(width)) return false;
  const double below = p[i] - box.lower[i], above = box.upper[i] - p[i];
  if (w.d[i] < 0 && w.g[i] > 0 && below < kNear * width) return -w.d[i] < kCreep * below;
  if (w.d[i] > 0 && w.g[i] < 0 && above < kNear * width) return w.d[i] < kCreep * above;
  return false;
}

// The step with every coordinate that heads for a bound pinned on it, taken when it lowers the
// cost; the step as it was otherwise.
bool TryOnBounds(SmoothCost& cost, Work& w, const PolishBox& box, double* p,
                 PolishOutcome* outcome) {
  const uint16_t n = w.n;
  bool heading = false;
  for (uint16_t i = 0; i < n; i++) heading = heading || HeadingForBound(w, box, p, i);
  if (!heading) return false;
  std::copy(w.d, w.d + n, w.dSaved);
  std::copy(w.state, w.state + n, w.saved);
  for (uint16_t i = 0; i < n; i++)
    if (HeadingForBound(w, box, p, i)) w.state[i] = Work::kPinned;
  bool taken = false;
  if (NewtonStep(w, box, p)) {
    for (uint16_t i = 0; i < n; i++) w.trial[i] = std::clamp(p[i] + w.d[i], box.lower[i], box.upper[i]);
    const double c = cost.Cost(w.trial);
    if (c < outcome->cost) {
      outcome->cost = c;
      std::copy(w.trial, w.trial + n, p);
      taken = true;
    }
  }
  if (!taken) {
    std::copy(w.dSaved, w.dSaved + n, w.d);
    std::copy(w.saved, w.saved + n, w.state);
  }
  return taken;
}

}  // namespace

PolishOutcome Polish(SmoothCost& cost, uint16_t n, double* p, const PolishBox& box,
                     double startCost, double* information, const PolishStop& stop) {
  PolishOutcome outcome{false, startCost};
  Work w(n);
  for (int iteration = 0; iteration < kMaxIterations; iteration++) {
    // Beside a known maximum there is nothing left to learn: no derivatives needed.
    if (stop.known != nullptr &&
        QuadraticDistance(n, p, stop.known, stop.knownInformation) < kSameMaximum)
      return outcome;
    if (!cost.Derivatives(p, w.g, w.H, w.E)) return outcome;
    // Held: fixed, or on a bound with the cost falling outward.
    for (uint16_t i = 0; i < n; i++) {
      const bool out = (p[i] <= box.lower[i] && w.g[i] > 0) || (p[i] >= box.upper[i] && w.g[i] < 0);
      w.state[i] = !box.free[i] || out ? Work::kHeld : Work::kMoving;
    }
    // A coordinate whose step would cross its bound, the cost falling outward, goes onto the
    // bound and stays there while the others take the step that this leaves them.
    double gain = 0.0;  // predicted by the quadratic model whose minimum the step is
    for (uint16_t pass = 0; pass <= n; pass++) {
      if (!NewtonStep(w, box, p)) return outcome;
      bool pinned = false;
      for (uint16_t i = 0; i < n; i++) {
        if (w.state[i] != Work::kMoving) continue;
        const double to = p[i] + w.d[i];
        if ((to < box.lower[i] && w.g[i] > 0) || (to > box.upper[i] && w.g[i] < 0)) {
          w.state[i] = Work::kPinned;
          pinned = true;
        }
      }
      if (pinned) continue;
      gain = 0.0;
      for (uint16_t i = 0; i < n; i++) {
        if (w.state[i] == Work::kMoving) gain -= 0.5 * w.g[i] * w.d[i];
        if (w.state[i] == Work::kPinned) gain -= w.g[i] * w.d[i];
      }
      break;
    }
    if (!(gain >= 0.0)) return outcome;
    if (gain < stop.gain) {
      // Coordinates a hair from the bound they are held against end on it.
      bool pinned = false;
      for (uint16_t i = 0; i < n; i++) {
        w.trial[i] = w.state[i] == Work::kPinned ? p[i] + w.d[i] : p[i];
        pinned = pinned || w.trial[i] != p[i];
      }
      if (pinned) {
        const double c = cost.Cost(w.trial);
        if (c <= outcome.cost) {
          outcome.cost = c;
          std::copy(w.trial, w.trial + n, p);
        }
      }
      outcome.converged = true;
      if (information != nullptr) std::copy(w.E, w.E + n * n, information);
      return outcome;
    }
    // A coordinate creeping towards a bound (the curvature grows as a rate nears 0, and the
    // steps shrink with the distance) is tried on the bound at once, the others stepping with
    // it held.
    bool descended = TryOnBounds(cost, w, box, p, &outcome);
    // Steps halved until the cost falls; failing that, once more with the coordinates that
    // the step pushed against their bounds held there.
    for (int attempt = 0; attempt < 2 && !descended; attempt++) {
      double factor = 1.0;
      for (int halving = 0; halving <= kMaxHalvings && !descended; halving++, factor *= 0.5) {
        bool moved = false;
        for (uint16_t i = 0; i < n; i++) {
          w.trial[i] = StepTo(w, box, p, i, factor);
          moved = moved || w.trial[i] != p[i];
        }
        if (!moved) break;
        const double c = cost.Cost(w.trial);
        if (c < outcome.cost) {
          descended = true;
          outcome.cost = c;
          std::copy(w.trial, w.trial + n, p);
        }
      }
      bool pushed = false;
      for (uint16_t i = 0; i < n && !descended; i++) {
        if (w.state[i] != Work::kMoving) continue;
        if ((p[i] <= box.lower[i] && w.d[i] < 0) || (p[i] >= box.upper[i] && w.d[i] > 0)) {
          w.state[i] = Work::kHeld;
          pushed = true;
        }
      }
      if (!pushed || !NewtonStep(w, box, p)) break;
    }
    if (!descended) return outcome;  // no ascent found
  }
  return outcome;
}

}  // namespace kelvora
