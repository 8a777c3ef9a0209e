// The log posterior on a grid: psi's shape part once per node of alpha and beta, then every
// node of the asymptotes from it; nodes are spread over threads in slices of their own.
#include "stats/posterior_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fit/objective.h"
#include "model/shape.h"
#include "runtime/numeric.h"
#include "runtime/parallel.h"
#include "runtime/registry.h"

namespace kelvora {

namespace {

// Whether the parameter of an axis has a prior of its own, a density on its own scale.
bool HasOwnPrior(const GridSpace& space, int param) {
  if (param == kDispersion) return true;  // flat on its range, on its own scale
  const Model* m = space.model;
  if (space.shiftSlope && param < 2)
    return (param == 0 ? m->shiftPrior.fn : m->slopePrior.fn) != nullptr;
  return m->params[param].prior.fn != nullptr;
}

bool WithinDefaultPriors(const GridSpace& space, const double* p) {
  for (uint32_t k = 0; k < space.nAxes; k++) {
    const GridAxis& a = space.axes[k];
    if (a.param >= 2 && a.param != kDispersion) continue;
    const double u = a.FromParam(p[a.param]);
    if (!(u >= a.floor && u <= a.ceiling)) return false;
  }
  return true;
}

double LogJacobian(const GridSpace& space, const double* p) {
  double sum = 0;
  for (uint32_t k = 0; k < space.nAxes; k++) {
    const GridAxis& a = space.axes[k];
    if (a.log && HasOwnPrior(space, a.param)) sum += std::log(p[a.param]);
  }
  return sum;
}

// The nodes of axes first .. end - 1 for one index over them (the last fastest).
void AxisValues(const GridSpace& space, uint32_t first, uint32_t end, uint64_t index, double* u) {
  for (uint32_t k = end; k-- > first;) {
    const GridAxis& a = space.axes[k];
    u[k] = a.Node(static_cast<uint32_t>(index % a.points));
    index /= a.points;
  }
}

// The log posterior of every asymptote node for one node of the shape axes, into out.
void EvaluateSlice(const GridSpace& space, uint64_t shapeNode, double* fx, double* out) {
  const Model* model = space.model;
  const DataSet* data = space.data;
  const uint32_t shapeAxes = space.ShapeAxes();
  uint64_t inner = 1;
  for (uint32_t k = shapeAxes; k < space.nAxes; k++) inner *= space.axes[k].points;
  double u[kGridParams] = {};
  AxisValues(space, 0, shapeAxes, shapeNode, u);
  for (uint32_t k = shapeAxes; k < space.nAxes; k++) u[k] = space.axes[k].lo;
  double p[kGridParams];
  space.Params(u, p);
  // F at every block under the node's alpha and beta, as the objective computes it.
  const ShapeFunction shape = model->shape;
  double w[4];
  std::memcpy(w, p, sizeof w);
  bool legal = true;
  if (space.shiftSlope) {
    legal = shape(0.0, 0.0, p[0], 0.0, is_legal, ALPHA) != 0.0 &&
            shape(0.0, 0.0, 0.0, p[1], is_legal, BETA) != 0.0;
    if (legal) TranslateAB(shape, w, 0, model->logSlopes);
  }
  if (!legal || !WithinDefaultPriors(space, p) || !CheckParams(shape, w, nullptr)) {
    for (uint64_t j = 0; j < inner; j++) out[j] = -INF;
    return;
  }
  for (uint16_t i = 0; i < data->nPoints; i++) fx[i] = shape(0, data->x[i], w[0], w[1], solve, F);

  for (uint64_t j = 0; j < inner; j++) {
    AxisValues(space, shapeAxes, space.nAxes, j, u);
    space.Params(u, p);
    const double P = Priors(model, p, w, space.shiftSlope);
    if (P == 0) {
      out[j] = -INF;
      continue;
    }
    const double g = model->lambdaEqualsGamma ? w[3] : w[2];
    const double k = 1 - g - w[3];
    const double rho = p[kDispersion];
    double lp = log_vek(P);
    for (uint16_t i = 0; i < data->nPoints; i++) {
      const double psi = g + k * fx[i];
      lp += rho > 0 ? BetaBinomialLogLikelihood(data->nRight[i], data->nWrong[i], psi, rho)
                    : xlogy_vek(data->nRight[i], psi) + xlogy_vek(data->nWrong[i], 1 - psi);
    }
    out[j] = lp + LogJacobian(space, p);
  }
}

}  // namespace

// Tasks 0 .. count - 1 on up to `requested` threads (task, worker), or on this one.
void OnGridThreads(unsigned requested, unsigned long count,
               const std::function<void(unsigned long, unsigned)>& task) {
  const unsigned threads = ThreadsFor(requested, count);
  if (threads <= 1) {
    for (unsigned long t = 0; t < count; t++) task(t, 0);
    return;
  }
  RaiseParallelOutcome(RunInParallel(threads, count, [](unsigned) {}, task, [](unsigned) {}));
}

double GridAxis::ToParam(double u) const { return log ? std::exp(u) : u; }
double GridAxis::FromParam(double v) const { return log ? std::log(v) : v; }

uint64_t GridSpace::Nodes() const {
  uint64_t n = 1;
  for (uint32_t k = 0; k < nAxes; k++) n *= axes[k].points;
  return n;
}

bool GridSpace::Overdispersed() const {
  for (uint32_t k = 0; k < nAxes; k++)
    if (axes[k].param == kDispersion) return true;
  return false;
}

uint32_t GridSpace::ShapeAxes() const {
  uint32_t n = 0;
  while (n < nAxes && axes[n].param < 2) n++;
  return n;
}

void GridSpace::Params(const double* u, double* p) const {
  std::memcpy(p, mode, kGridParams * sizeof(double));
  for (uint32_t k = 0; k < nAxes; k++) p[axes[k].param] = axes[k].ToParam(u[k]);
  if (model->lambdaEqualsGamma) p[2] = mode[2];  // the objective reads gamma from lambda
}

GridSpace MakeGridSpace(const DataSet* data, const Model* model, bool overdispersed,
                        unsigned threads) {
  GridSpace space;
  space.data = data;
  space.model = model;
  space.shiftSlope = model->shiftSlopeForm;
  space.threads = std::max(1u, threads);
  for (int i = 0; i < 4; i++) space.mode[i] = model->params[i].fitted;
  if (space.shiftSlope) TranslateAB(model->shape, space.mode, 1, model->logSlopes);
  for (int i = 0; i < 4; i++) {
    if (!model->params[i].free || (i == 2 && model->lambdaEqualsGamma)) continue;
    GridAxis& a = space.axes[space.nAxes++];
    a.param = i;
    // A positive slope or spread is gridded on a log scale, where its posterior is closer to
    // symmetric and a flat prior is scale-free.
    a.log = i == 1 && space.mode[1] > 0;
    a.lo = a.hi = a.FromParam(space.mode[i]);
    a.points = 1;
  }
  if (overdispersed) {
    GridAxis& a = space.axes[space.nAxes++];
    a.param = kDispersion;
    a.points = 1;
    a.floor = 0;
    a.ceiling = kMaxDispersion;
  }
  DefaultPriorRanges(space);
  return space;
}

void DefaultPriorRanges(GridSpace& space) {
  const DataSet* d = space.data;
  std::vector<double> x(d->x, d->x + d->nPoints);
  std::sort(x.begin(), x.end());
  const double width = x.size() > 1 && x.back() > x.front() ? x.back() - x.front()
                                                            : 1 + std::fabs(x.empty() ? 0 : x[0]);
  double gap = width;
  for (size_t i = 1; i < x.size(); i++)
    if (x[i] > x[i - 1]) gap = std::min(gap, x[i] - x[i - 1]);
  const ShapeFunction shape = space.model->shape;
  for (uint32_t k = 0; k < space.nAxes; k++) {
    GridAxis& a = space.axes[k];
    if (a.param >= 2 || HasOwnPrior(space, a.param)) continue;
    const double u0 = a.FromParam(space.mode[a.param]);
    if (a.param == 0) {
      a.floor = x.empty() ? -INF : x.front() - width;
      a.ceiling = x.empty() ? INF : x.back() + width;
      const double legal = LegalRangeOf(shape, ALPHA).lower;
      a.floor = std::max(a.floor, legal);
      // A positive alpha (a scale) far below the lowest level only steepens a curve already at
      // its top there.
      if (legal >= 0 && !x.empty() && x.front() > 0) a.floor = std::max(a.floor, x.front() / 10);
      a.floor = std::min(a.floor, u0 - 0.1 * width);
      a.ceiling = std::max(a.ceiling, u0 + 0.1 * width);
      continue;
    }
    if (!a.log) continue;
    // F's rise from 0.1 to 0.9 at the fit with axis value u, by the shape's own inverse.
    auto rise = [&](double u) {
      double p[4];
      std::memcpy(p, space.mode, sizeof p);
      p[1] = std::exp(u);
      if (space.shiftSlope) {
        if (shape(0.0, 0.0, 0.0, p[1], is_legal, BETA) == 0.0) return NaN;
        TranslateAB(shape, p, 0, space.model->logSlopes);
      }
      if (!CheckParams(shape, p, nullptr)) return NaN;
      return shape(0.9, NaN, p[0], p[1], solve, X) - shape(0.1, NaN, p[0], p[1], solve, X);
    };
    // The axis value where the rise is `target`, between u0 - 30 and u0 + 30.
    auto where = [&](double target) {
      double lo = u0 - 30, hi = u0 + 30;
      const bool falls = rise(u0 + 1) < rise(u0);
      for (int i = 0; i < 100; i++) {
        const double mid = 0.5 * (lo + hi);
        const double r = rise(mid);
        if (std::isnan(r)) return NaN;
        ((r > target) == falls ? lo : hi) = mid;
      }
      return 0.5 * (lo + hi);
    };
    const double flat = where(3 * width), steep = where(gap / 20);
    if (std::isnan(flat) || std::isnan(steep)) continue;
    a.floor = std::min({flat, steep, u0 - 0.5});
    a.ceiling = std::max({flat, steep, u0 + 0.5});
  }
}

double BetaBinomialLogLikelihood(double r, double w, double psi, double rho) {
  if (!(rho > 0)) return xlogy_vek(r, psi) + xlogy_vek(w, 1 - psi);
  // With a = psi / t and b = (1 - psi) / t, t = rho / (1 - rho): log B(r + a, w + b) - log B(a, b);
  // for a tiny t, where the log gammas of huge arguments cancel, as the sums of log(psi + k t)
  // of whole counts, which stay exact as t goes to 0.
  const double t = rho / (1 - rho), n = r + w;
  if (t < 1e-3 && r == std::floor(r) && w == std::floor(w) && n <= 1e5) {
    double sum = 0;
    for (double k = 0; k < r; k++) sum += std::log(psi + k * t);
    for (double k = 0; k < w; k++) sum += std::log(1 - psi + k * t);
    for (double k = 0; k < n; k++) sum -= std::log(1 + k * t);
    return sum;
  }
  const double a = psi / t, b = (1 - psi) / t;
  if (!(a > 0) || !(b > 0)) return xlogy_vek(r, psi) + xlogy_vek(w, 1 - psi);
  return std::lgamma(r + a) - std::lgamma(a) + std::lgamma(w + b) - std::lgamma(b) -
         std::lgamma(n + a + b) + std::lgamma(a + b);
}

double GridLogPosterior(GridSpace& space, const double* p) {
  if (!WithinDefaultPriors(space, p)) return -INF;
  FitContext context{space.data, space.model, space.shiftSlope};
  const double rho = p[kDispersion];
  if (!(rho > 0)) {
    const double cost = NegLogPosterior(context, p);
    space.evaluations++;
    if (!(cost < INF)) return -INF;
    return -cost + LogJacobian(space, p);
  }
  // The beta-binomial counts: the objective's priors with the likelihood of each block.
  space.evaluations++;
  const Model* model = space.model;
  double w[4];
  const double P = Priors(model, p, w, space.shiftSlope);
  if (P == 0) return -INF;
  const double g = model->lambdaEqualsGamma ? w[3] : w[2];
  double lp = log_vek(P);
  for (uint16_t i = 0; i < space.data->nPoints; i++) {
    const double psi = g + (1 - g - w[3]) * model->shape(0, space.data->x[i], w[0], w[1], solve, F);
    lp += BetaBinomialLogLikelihood(space.data->nRight[i], space.data->nWrong[i], psi, rho);
  }
  return lp + LogJacobian(space, p);
}

void EvaluateGrid(GridSpace& space, double* out) {
  const uint32_t shapeAxes = space.ShapeAxes();
  uint64_t outer = 1, inner = 1;
  for (uint32_t k = 0; k < space.nAxes; k++) (k < shapeAxes ? outer : inner) *= space.axes[k].points;
  space.evaluations += outer * inner;
  const uint16_t blocks = std::max<uint16_t>(1, space.data->nPoints);
  // Slices of shape nodes: each node's values depend on nothing else, so any split gives the
  // same bits.
  const uint64_t perTask = std::max<uint64_t>(1, outer / (16ull * space.threads));
  const uint64_t tasks = (outer + perTask - 1) / perTask;
  auto slices = [&](uint64_t task, double* fx) {
    const uint64_t end = std::min(outer, (task + 1) * perTask);
    for (uint64_t node = task * perTask; node < end; node++)
      EvaluateSlice(space, node, fx, out + node * inner);
  };
  const unsigned threads = ThreadsFor(space.threads, tasks);
  if (threads <= 1) {
    double* fx = New<double>(blocks);
    for (uint64_t t = 0; t < tasks; t++) slices(t, fx);
    Destroy(fx);
    return;
  }
  // Helper threads take their scratch from the C++ heap.
  std::vector<std::vector<double>> scratch(threads, std::vector<double>(blocks));
  const ParallelOutcome outcome = RunInParallel(
      threads, tasks, [](unsigned) {},
      [&](unsigned long task, unsigned worker) { slices(task, scratch[worker].data()); },
      [](unsigned) {});
  RaiseParallelOutcome(outcome);
}

}  // namespace kelvora
