// Where the grid lies: scans through the mode along each axis, a coarse grid widened until
// its open edges hold a negligible share of the mass, then cut to where the mass is.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"
#include "stats/posterior_grid.h"

namespace kelvora {

namespace {

constexpr double kScanDrop = 10;         // log posterior below the top where a scan stops
constexpr double kOpenEdgeShare = 1e-6;  // the most a coarse open end node may hold
constexpr double kTailShare = 1e-9;      // the mass left out beyond each cut end
constexpr int kWidenings = 10;
constexpr int kCuts = 3;
constexpr double kFinalNodes = 3e5;

bool Supported(double lp) { return lp > -INF; }

// The edge of the support between a supported axis value and one that is not.
double SupportEdge(const RangeSearch& search, uint32_t k, double inside, double outside) {
  for (int i = 0; i < 50; i++) {
    const double mid = 0.5 * (inside + outside);
    (Supported(search.alongAxis(k, mid)) ? inside : outside) = mid;
  }
  return inside;
}

struct Reach {
  double u;
  bool bound;
};

bool Open(const RangeSearch& search, uint32_t k) { return search.open && search.open(k); }

// From the mode along axis k towards `side` until the log posterior has dropped kScanDrop
// below the highest value seen, or to the edge of the support.
Reach Scan(const RangeSearch& search, uint32_t k, int side) {
  const double u0 = search.mode(k);
  double top = search.alongAxis(k, u0);
  if (!Supported(top)) VekError("POSTERIOR: the fit lies outside the support of its posterior");
  double step = search.firstStep(k, u0), inside = u0;
  for (int i = 0; i < 80; i++) {
    const double u = u0 + side * step;
    const double lp = search.alongAxis(k, u);
    if (!Supported(lp)) return Open(search, k) ? Reach{u, false} : Reach{SupportEdge(search, k, inside, u), true};
    top = std::max(top, lp);
    if (top - lp >= kScanDrop) return {u, false};
    inside = u;
    step *= 2;
  }
  return {inside, false};
}

// The marginal mass of every axis's nodes on the grid with the axes' current points.
struct Masses {
  std::vector<std::vector<double>> marginal;
  double total = 0;
};

Masses Evaluate(const RangeSearch& search) {
  Masses m;
  m.marginal.resize(search.nAxes);
  for (uint32_t k = 0; k < search.nAxes; k++) m.marginal[k].assign(search.axes[k].points, 0.0);
  m.total = search.masses(m.marginal);
  return m;
}

// Widens each open end whose node holds more than a negligible share of the mass; true when
// any end moved.
bool WidenOpenEnds(const RangeSearch& search, const Masses& m) {
  bool widened = false;
  for (uint32_t k = 0; k < search.nAxes; k++) {
    GridAxis& a = search.axes[k];
    const double width = a.hi - a.lo;
    for (int side = -1; side <= 1; side += 2) {
      const bool low = side < 0;
      if (low ? a.loBound : a.hiBound) continue;
      const double share = m.marginal[k][low ? 0 : a.points - 1] / m.total;
      if (!(share > kOpenEdgeShare)) continue;
      double& end = low ? a.lo : a.hi;
      const double wider = end + side * 0.5 * width;
      if (Open(search, k) || Supported(search.alongAxis(k, wider))) {
        end = wider;
      } else {
        end = SupportEdge(search, k, end, wider);
        (low ? a.loBound : a.hiBound) = true;
      }
      widened = true;
    }
  }
  return widened;
}

// Cuts every axis to the nodes beyond which less than kTailShare of the mass lies; true when
// an axis lost more than two thirds of its width.
bool CutToTheMass(const RangeSearch& search, const Masses& m) {
  bool shrunk = false;
  for (uint32_t k = 0; k < search.nAxes; k++) {
    GridAxis& a = search.axes[k];
    const std::vector<double>& mk = m.marginal[k];
    uint32_t first = 0, last = a.points - 1;
    for (double below = 0; first + 1 < a.points && below + mk[first] <= kTailShare * m.total;)
      below += mk[first++];
    for (double above = 0; last > 0 && above + mk[last] <= kTailShare * m.total;)
      above += mk[last--];
    if (first > 0) first--;  // keep the last node whose mass is left out, as the end
    if (last + 1 < a.points) last++;
    if (last <= first) {
      first = first > 0 ? first - 1 : 0;
      last = std::min(a.points - 1, first + 2);
    }
    const double lo = a.Node(first), hi = a.Node(last);
    if (hi - lo < (a.hi - a.lo) / 3) shrunk = true;
    a.loBound = a.loBound && first == 0;
    a.hiBound = a.hiBound && last == a.points - 1;
    a.lo = lo;
    a.hi = hi;
  }
  return shrunk;
}

// An end outside the support (a bound the cut passed over) moves onto the support's edge.
void SettleEnds(const RangeSearch& search) {
  for (uint32_t k = 0; k < search.nAxes; k++) {
    GridAxis& a = search.axes[k];
    if (Open(search, k)) continue;
    const double u0 = search.mode(k);
    if (!a.loBound && !Supported(search.alongAxis(k, a.lo))) {
      a.lo = SupportEdge(search, k, u0, a.lo);
      a.loBound = true;
    }
    if (!a.hiBound && !Supported(search.alongAxis(k, a.hi))) {
      a.hi = SupportEdge(search, k, u0, a.hi);
      a.hiBound = true;
    }
  }
}

double Spread(const DataSet* d) {
  double lo = INF, hi = -INF;
  for (uint16_t i = 0; i < d->nPoints; i++) {
    lo = std::min(lo, d->x[i]);
    hi = std::max(hi, d->x[i]);
  }
  return hi > lo ? hi - lo : 1.0;
}

uint32_t CoarsePoints(uint32_t axes) {
  static const uint32_t kPoints[kGridParams + 1] = {1, 201, 41, 21, 13, 9};
  return kPoints[axes];
}

}  // namespace

void GridMarginals(const GridSpace& space, const double* lp, double* const* marginals) {
  const uint64_t nodes = space.Nodes();
  double top = -INF;
  for (uint64_t n = 0; n < nodes; n++) top = std::max(top, lp[n]);
  for (uint32_t k = 0; k < space.nAxes; k++)
    std::fill(marginals[k], marginals[k] + space.axes[k].points, 0.0);
  if (!(top > -INF)) return;
  uint32_t index[kGridParams] = {};
  for (uint64_t n = 0; n < nodes; n++) {
    double w = lp[n] > -INF ? std::exp(lp[n] - top) : 0.0;
    for (uint32_t k = 0; k < space.nAxes; k++)
      if (index[k] == 0 || index[k] + 1 == space.axes[k].points) w *= 0.5;
    for (uint32_t k = 0; k < space.nAxes; k++) {
      const bool end = index[k] == 0 || index[k] + 1 == space.axes[k].points;
      marginals[k][index[k]] += end && space.axes[k].points > 1 ? 2 * w : w;
    }
    for (uint32_t k = space.nAxes; k-- > 0;) {  // the next node: the last axis runs fastest
      if (++index[k] < space.axes[k].points) break;
      index[k] = 0;
    }
  }
}

void SearchRanges(const RangeSearch& search) {
  for (uint32_t k = 0; k < search.nAxes; k++) {
    GridAxis& a = search.axes[k];
    const double u0 = search.mode(k);
    const Reach down = Scan(search, k, -1), up = Scan(search, k, 1);
    // A multiple of the conditional reach, for the correlation between the axes.
    a.lo = down.bound ? down.u : u0 - search.reach * (u0 - down.u);
    a.hi = up.bound ? up.u : u0 + search.reach * (up.u - u0);
    a.loBound = down.bound;
    a.hiBound = up.bound;
    if (!(a.hi > a.lo)) {  // a mode pinned between two edges of its support
      a.lo = u0 - 1e-6 * (1 + std::fabs(u0));
      a.hi = u0 + 1e-6 * (1 + std::fabs(u0));
    }
  }
  for (int cut = 0; cut < kCuts; cut++) {
    for (uint32_t k = 0; k < search.nAxes; k++) search.axes[k].points = search.coarsePoints;
    bool shrunk = false;
    for (int round = 0;; round++) {
      const Masses m = Evaluate(search);
      if (!(m.total > 0)) VekError("POSTERIOR: the posterior has no mass on the grid around the fit");
      const bool widened = round < kWidenings && WidenOpenEnds(search, m);
      if (!widened) shrunk = CutToTheMass(search, m);
      if (!widened) break;
    }
    if (!shrunk) break;
  }
  SettleEnds(search);
}

void FindGridRanges(GridSpace& space) {
  RangeSearch search;
  search.axes = space.axes;
  search.nAxes = space.nAxes;
  search.coarsePoints = CoarsePoints(space.nAxes);
  search.alongAxis = [&space](uint32_t k, double u) {
    double p[kGridParams];
    std::copy(space.mode, space.mode + kGridParams, p);
    const GridAxis& a = space.axes[k];
    p[a.param] = a.ToParam(u);
    if (space.model->lambdaEqualsGamma) p[2] = space.mode[2];
    return GridLogPosterior(space, p);
  };
  search.mode = [&space](uint32_t k) {
    const GridAxis& a = space.axes[k];
    return a.FromParam(space.mode[a.param]);
  };
  search.firstStep = [&space](uint32_t k, double u0) {
    const GridAxis& a = space.axes[k];
    if (a.log) return 0.01;
    if (a.param >= 2) return 1e-4;
    return 1e-3 * (std::fabs(u0) + Spread(space.data));
  };
  search.masses = [&space](std::vector<std::vector<double>>& marginals) {
    std::vector<double> lp(space.Nodes());
    EvaluateGrid(space, lp.data());
    double* into[kGridParams];
    for (uint32_t k = 0; k < space.nAxes; k++) into[k] = marginals[k].data();
    GridMarginals(space, lp.data(), into);
    double total = 0;
    for (double v : marginals[0]) total += v;
    return total;
  };
  SearchRanges(search);
}

void SizeFinalGrid(GridSpace& space) {
  const uint32_t shapeAxes = space.ShapeAxes();
  const uint32_t asymptotes = space.nAxes - shapeAxes;
  uint32_t asymptotePoints = asymptotes == 1 ? 24 : asymptotes == 2 ? 16 : 12;
  if (shapeAxes == 0) asymptotePoints = asymptotes == 1 ? 1001 : asymptotes == 2 ? 301 : 61;
  // A beta-binomial node costs six log gammas per block rather than two logarithms.
  double left = space.Overdispersed() ? kFinalNodes * 2 / 3 : kFinalNodes;
  for (uint32_t k = shapeAxes; k < space.nAxes; k++) {
    space.axes[k].points = asymptotePoints;
    left /= asymptotePoints;
  }
  const double perShapeAxis = shapeAxes == 1 ? left : std::sqrt(left);
  const uint32_t cap = shapeAxes == 1 ? 1001 : 401;
  for (uint32_t k = 0; k < shapeAxes; k++)
    space.axes[k].points =
        std::clamp(static_cast<uint32_t>(perShapeAxis) | 1u, 21u, cap);  // odd: a middle node
}

}  // namespace kelvora
