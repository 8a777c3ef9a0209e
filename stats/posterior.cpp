// The grid posterior of one fit and the results made from it.
#include "stats/posterior.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "model/shape.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/parallel.h"
#include "runtime/registry.h"
#include "stats/elements.h"
#include "stats/limits.h"
#include "stats/posterior_grid.h"
#include "stats/posterior_summary.h"

namespace kelvora {

using stats_detail::At;

namespace {

constexpr uint32_t kBandPoints = 101;
constexpr uint32_t kBandDraws = 2000;
constexpr double kOpenEdgeWarning = 1e-5;
const char* const kParamNames[kGridParams] = {"alpha", "beta", "gamma", "lambda", "rho"};

// A result made for this job: its rows and columns, and storage.
matrix* Shaped(matrix* m, uint32_t rows, uint32_t columns) {
  if (m == nullptr) return nullptr;
  m_setsize(m, 2, static_cast<int32_t>(rows), static_cast<int32_t>(columns));
  m_asetsteps(m, nullptr);
  return m_allocate(m);
}

// The grid's log posterior and the weights made from it.
struct Posterior {
  GridSpace space;
  std::vector<double> lp;
  std::vector<double> weight;          // exp(lp - max) with trapezoid weights: the node's mass
  std::vector<double> marginal[kGridParams];  // per axis
  std::vector<double> shapeMarginal;   // over the nodes of the shape axes
  uint64_t inner = 1;                  // nodes of the asymptote axes per shape node
  double total = 0;
};

void Weigh(Posterior& post) {
  const GridSpace& s = post.space;
  const uint64_t nodes = s.Nodes();
  const double top = *std::max_element(post.lp.begin(), post.lp.end());
  post.weight.assign(nodes, 0.0);
  for (uint32_t k = 0; k < s.nAxes; k++) post.marginal[k].assign(s.axes[k].points, 0.0);
  const uint32_t shapeAxes = s.ShapeAxes();
  for (uint32_t k = shapeAxes; k < s.nAxes; k++) post.inner *= s.axes[k].points;
  post.shapeMarginal.assign(nodes / post.inner, 0.0);
  // The exponentials on the threads, in slices; the sums on this thread, in node order.
  const uint64_t slice = 4096;
  OnGridThreads(s.threads, (nodes + slice - 1) / slice, [&](unsigned long task, unsigned) {
    for (uint64_t n = task * slice; n < std::min(nodes, (task + 1) * slice); n++)
      post.weight[n] = post.lp[n] > -INF ? std::exp(post.lp[n] - top) : 0.0;
  });
  uint32_t index[kGridParams] = {};
  for (uint64_t n = 0; n < nodes; n++) {
    double w = post.weight[n];
    for (uint32_t k = 0; k < s.nAxes; k++)
      if (s.axes[k].points > 1 && (index[k] == 0 || index[k] + 1 == s.axes[k].points)) w *= 0.5;
    post.weight[n] = w;
    post.total += w;
    post.shapeMarginal[n / post.inner] += w;
    for (uint32_t k = 0; k < s.nAxes; k++) {
      const bool end = s.axes[k].points > 1 && (index[k] == 0 || index[k] + 1 == s.axes[k].points);
      post.marginal[k][index[k]] += end ? 2 * w : w;  // the marginal's own node is not halved
    }
    for (uint32_t k = s.nAxes; k-- > 0;) {
      if (++index[k] < s.axes[k].points) break;
      index[k] = 0;
    }
  }
}

// The parameters in alpha/beta form (and rho) at the axis values of grid node n.
void NodeParams(const GridSpace& s, uint64_t n, double* w) {
  double u[kGridParams] = {};
  for (uint32_t k = s.nAxes; k-- > 0;) {
    u[k] = s.axes[k].Node(static_cast<uint32_t>(n % s.axes[k].points));
    n /= s.axes[k].points;
  }
  s.Params(u, w);
  if (s.shiftSlope) TranslateAB(s.model->shape, w, 0, s.model->logSlopes);
  if (s.model->lambdaEqualsGamma) w[2] = w[3];
}

int AxisOf(const GridSpace& s, int param) {
  for (uint32_t k = 0; k < s.nAxes; k++)
    if (s.axes[k].param == param) return static_cast<int>(k);
  return -1;
}

// Mean, median, mode and credible limits into column `column` of `post`.
void Store(matrix* post, int32_t column, double mean, double median, double mode,
           const double* limits, uint32_t nConf) {
  const double head[3] = {mean, median, mode};
  for (int32_t r = 0; r < 3; r++)
    if (double* cell = At(post, r, column)) *cell = head[r];
  for (uint32_t l = 0; l < nConf; l++)
    if (double* cell = At(post, static_cast<int32_t>(3 + l), column)) *cell = limits[l];
}

void StoreConstant(matrix* post, int32_t column, double value, uint32_t nConf) {
  std::vector<double> limits(nConf, value);
  Store(post, column, value, value, value, limits.data(), nConf);
}

// A parameter that has an axis of its own: its marginal.
void MarginalSummary(const Posterior& post, uint32_t k, const RunSettings* settings,
                     matrix* out, int32_t column) {
  const GridAxis& a = post.space.axes[k];
  const std::vector<double>& m = post.marginal[k];
  const NodeDensity density(m.data(), a.points, a.lo, a.Step());
  std::vector<double> value(a.points);
  for (uint32_t i = 0; i < a.points; i++) value[i] = a.ToParam(a.Node(i));
  const double mean = density.Integral(value.data()) / density.Total();
  // The mode of the density on the parameter's own scale (du/dtheta = 1/theta on a log axis),
  // refined by the parabola through the highest node and its neighbours.
  uint32_t best = 0;
  auto own = [&](uint32_t i) { return a.log ? m[i] / value[i] : m[i]; };
  for (uint32_t i = 1; i < a.points; i++)
    if (own(i) > own(best)) best = i;
  double u = a.Node(best);
  if (best > 0 && best + 1 < a.points) {
    const double l = own(best - 1), c = own(best), r = own(best + 1);
    const double curve = l - 2 * c + r;
    if (curve < 0) u += std::clamp(0.5 * (l - r) / curve, -0.5, 0.5) * a.Step();
  }
  std::vector<double> limits(settings->nConf);
  for (uint32_t l = 0; l < settings->nConf; l++)
    limits[l] = a.ToParam(density.Quantile(settings->conf[l]));
  Store(out, column, mean, a.ToParam(density.Quantile(0.5)), a.ToParam(u), limits.data(),
        settings->nConf);
}

// A quantity of alpha and beta alone (a threshold, a slope, or alpha and beta themselves in
// the shift/slope form) over the nodes of the shape axes.
template <typename Quantity>
void DerivedSummary(const Posterior& post, const RunSettings* settings, Quantity quantity,
                    matrix* out, int32_t column) {
  const GridSpace& s = post.space;
  const uint32_t shapeAxes = s.ShapeAxes();
  const uint64_t nodes = post.shapeMarginal.size();
  std::vector<double> q(nodes);
  uint64_t best = 0;
  for (uint64_t n = 0; n < nodes; n++) {
    double w[kGridParams];
    NodeParams(s, n * post.inner, w);
    q[n] = quantity(w);
    if (post.shapeMarginal[n] > post.shapeMarginal[best]) best = n;
  }
  if (shapeAxes == 0) {
    StoreConstant(out, column, q[0], settings->nConf);
    return;
  }
  // Half the change of q across a node's cell along each shape axis.
  const uint32_t n1 = shapeAxes == 2 ? s.axes[1].points : 1;
  auto halfChange = [&](uint64_t n, uint32_t k) {
    const uint32_t points = s.axes[k].points;
    const uint64_t stride = k == 0 ? n1 : 1;
    const uint32_t i = static_cast<uint32_t>(k == 0 ? n / n1 : n % n1);
    const uint64_t lo = i > 0 ? n - stride : n, hi = i + 1 < points ? n + stride : n;
    const double steps = static_cast<double>((hi - lo) / stride);
    return steps > 0 ? 0.5 * (q[hi] - q[lo]) / steps : 0.0;
  };
  SmoothedNodes sample;
  for (uint64_t n = 0; n < nodes; n++)
    sample.Add(q[n], post.shapeMarginal[n], halfChange(n, 0),
               shapeAxes == 2 ? halfChange(n, 1) : 0.0);
  sample.Finish();
  std::vector<double> limits(settings->nConf);
  for (uint32_t l = 0; l < settings->nConf; l++) limits[l] = sample.Quantile(settings->conf[l]);
  Store(out, column, sample.Mean(), sample.Quantile(0.5), q[best], limits.data(),
        settings->nConf);
}

void ParamSummaries(const Posterior& post, const RunSettings* settings, matrix* out) {
  const GridSpace& s = post.space;
  for (int p = 0; p < 4; p++) {
    const int k = AxisOf(s, p);
    if (p < 2 && s.shiftSlope) {
      DerivedSummary(post, settings, [p](const double* w) { return w[p]; }, out, p);
    } else if (k >= 0) {
      MarginalSummary(post, static_cast<uint32_t>(k), settings, out, p);
    } else {
      double w[kGridParams];
      NodeParams(s, 0, w);
      StoreConstant(out, p, w[p], settings->nConf);
    }
  }
}

// Every threshold and slope, each a task of its own on the space's threads: each writes only
// its own column, so every thread count gives the same bits.
void CutSummaries(const Posterior& post, RunSettings* settings) {
  const Model* model = post.space.model;
  auto summarise = [&](unsigned long task, unsigned) {
    const uint32_t c = static_cast<uint32_t>(task / 2);
    const bool slope = task % 2 == 1;
    const double cut = settings->cuts[c];
    auto quantity = [&](const double* w) {
      double t, sl;
      ThresholdAndSlope(model->shape, w, cut, &t, &sl, VALUE, model->logSlopes);
      return slope ? sl : t;
    };
    matrix* out = slope ? settings->slopes.post : settings->thresholds.post;
    DerivedSummary(post, settings, quantity, out, static_cast<int32_t>(c));
  };
  OnGridThreads(post.space.threads, 2ul * settings->nCuts, summarise);
}

void GridReport(const Posterior& post, RunSettings* settings) {
  const GridSpace& s = post.space;
  const int32_t columns = s.Overdispersed() ? 5 : 4;
  matrix* grid = Shaped(settings->postGrid, 8, static_cast<uint32_t>(columns));
  for (int32_t r = 0; r < 8; r++)
    for (int32_t p = 0; p < columns; p++)
      if (double* cell = At(grid, r, p)) *cell = NaN;
  for (uint32_t k = 0; k < s.nAxes; k++) {
    const GridAxis& a = s.axes[k];
    const std::vector<double>& m = post.marginal[k];
    double mass = 0;
    for (double v : m) mass += v;
    const double loShare = m.front() * (a.points > 1 ? 0.5 : 1) / mass;
    const double hiShare = m.back() * (a.points > 1 ? 0.5 : 1) / mass;
    const double rows[8] = {a.ToParam(a.lo), a.ToParam(a.hi), static_cast<double>(a.points),
                            a.log ? 1.0 : 0.0, loShare, hiShare, a.loBound ? 1.0 : 0.0,
                            a.hiBound ? 1.0 : 0.0};
    for (int32_t r = 0; r < 8; r++)
      if (double* cell = At(grid, r, a.param)) *cell = rows[r];
    for (const bool low : {true, false}) {
      const double share = low ? loShare : hiShare;
      if ((low ? a.loBound : a.hiBound) || !(share > kOpenEdgeWarning)) continue;
      VekWarning("POSTERIOR: the posterior of %s does not fall off within the grid: %.2g of its "
                 "mass lies at the %s end, %s = %g; a prior on %s would bound it",
                 kParamNames[a.param], share, low ? "lower" : "upper", kParamNames[a.param],
                 a.ToParam(low ? a.lo : a.hi), kParamNames[a.param]);
    }
  }
  if (double* cell = At(Shaped(settings->postEvaluations, 1, 1), 0, 0))
    *cell = static_cast<double>(s.evaluations);
}

void Marginals(const Posterior& post, RunSettings* settings) {
  const GridSpace& s = post.space;
  uint32_t rows = 0;
  for (uint32_t k = 0; k < s.nAxes; k++) rows = std::max(rows, s.axes[k].points);
  const int32_t columns = s.Overdispersed() ? 10 : 8;
  matrix* out = Shaped(settings->postMarginals, rows, static_cast<uint32_t>(columns));
  for (int32_t r = 0; r < stats_detail::Rows(out); r++)
    for (int32_t c = 0; c < columns; c++)
      if (double* cell = At(out, r, c)) *cell = NaN;
  for (uint32_t k = 0; k < s.nAxes; k++) {
    const GridAxis& a = s.axes[k];
    if (s.shiftSlope && a.param < 2) continue;  // the columns are alpha's and beta's
    const std::vector<double>& m = post.marginal[k];
    const double total = NodeDensity(m.data(), a.points, a.lo, a.Step()).Total();
    for (uint32_t i = 0; i < a.points; i++) {
      const double value = a.ToParam(a.Node(i));
      const int32_t row = static_cast<int32_t>(i);
      if (double* cell = At(out, row, 2 * a.param)) *cell = value;
      if (double* cell = At(out, row, 2 * a.param + 1))
        *cell = m[i] / total / (a.log ? value : 1.0);
    }
  }
}

// The credible band of psi at kBandPoints x over the data's range, from kBandDraws nodes drawn
// systematically by their mass.
void Band(const Posterior& post, const DataSet* data, RunSettings* settings) {
  matrix* out = Shaped(settings->postBand, kBandPoints, 2 + settings->nConf);
  const ShapeFunction shape = post.space.model->shape;
  double lo = INF, hi = -INF;
  for (uint16_t i = 0; i < data->nPoints; i++) {
    lo = std::min(lo, data->x[i]);
    hi = std::max(hi, data->x[i]);
  }
  const double margin = 0.04 * (hi > lo ? hi - lo : 1.0);
  const ValueRange legal = LegalRangeOf(shape, X);
  lo = std::max(lo - margin, legal.lower);
  hi = std::min(hi + margin, legal.upper);
  std::vector<double> draws[4];
  double cumulative = 0;
  uint64_t n = 0;
  for (uint32_t d = 0; d < kBandDraws; d++) {
    const double target = (d + 0.5) / kBandDraws * post.total;
    while (n + 1 < post.weight.size() && cumulative + post.weight[n] < target)
      cumulative += post.weight[n++];
    double w[kGridParams];
    NodeParams(post.space, n, w);
    for (int p = 0; p < 4; p++) draws[p].push_back(w[p]);
  }
  // One row of x a task; each worker its own values of psi.
  std::vector<std::vector<double>> values(ThreadsFor(post.space.threads, kBandPoints),
                                          std::vector<double>(kBandDraws));
  OnGridThreads(post.space.threads, kBandPoints, [&](unsigned long task, unsigned worker) {
    const uint32_t j = static_cast<uint32_t>(task);
    std::vector<double>& psi = values[worker];
    const double x = lo + (hi - lo) * j / (kBandPoints - 1);
    for (uint32_t d = 0; d < kBandDraws; d++) {
      const double g = draws[2][d], l = draws[3][d];
      psi[d] = g + (1 - g - l) * shape(0, x, draws[0][d], draws[1][d], solve, F);
    }
    std::sort(psi.begin(), psi.end());
    const int32_t row = static_cast<int32_t>(j);
    if (double* cell = At(out, row, 0)) *cell = x;
    if (double* cell = At(out, row, 1)) *cell = Quantile(0.5, psi.data(), kBandDraws);
    for (uint32_t l = 0; l < settings->nConf; l++)
      if (double* cell = At(out, row, static_cast<int32_t>(2 + l)))
        *cell = Quantile(settings->conf[l], psi.data(), kBandDraws);
  });
}

}  // namespace

// The dispersion's marginal, and the likelihood-ratio test of rho = 0 from the grid's
// nodes: 2 (the highest log posterior - the highest at rho = 0), whose p under rho = 0 (a
// bound) is half that of a chi-square with one degree of freedom.
void Dispersion(const Posterior& post, RunSettings* settings) {
  const GridSpace& s = post.space;
  const int k = AxisOf(s, kDispersion);
  if (k < 0) return;
  MarginalSummary(post, static_cast<uint32_t>(k), settings,
                  Shaped(settings->postDispersion, 3 + settings->nConf, 1), 0);
  uint64_t stride = 1;
  for (uint32_t j = static_cast<uint32_t>(k) + 1; j < s.nAxes; j++) stride *= s.axes[j].points;
  const uint32_t points = s.axes[k].points;
  double top = -INF, atZero = -INF;
  for (uint64_t n = 0; n < post.lp.size(); n++) {
    top = std::max(top, post.lp[n]);
    if ((n / stride) % points == 0) atZero = std::max(atZero, post.lp[n]);
  }
  const double statistic = std::max(0.0, 2 * (top - atZero));
  matrix* test = Shaped(settings->postDispersionTest, 1, 2);
  if (double* cell = At(test, 0, 0)) *cell = statistic;
  if (double* cell = At(test, 0, 1)) *cell = 0.5 * std::erfc(std::sqrt(statistic / 2));
}

void GridPosterior(const DataSet* data, const Model* model, RunSettings* settings,
                   unsigned threads) {
  Posterior post;
  post.space = MakeGridSpace(data, model, settings->overdispersion, threads);
  if (post.space.nAxes > 0) {
    FindGridRanges(post.space);
    SizeFinalGrid(post.space);
  }
  post.lp.resize(post.space.Nodes());
  EvaluateGrid(post.space, post.lp.data());
  if (!(*std::max_element(post.lp.begin(), post.lp.end()) > -INF))
    VekError("POSTERIOR: the posterior has no mass on the grid around the fit");
  Weigh(post);
  const uint32_t rows = 3 + settings->nConf;
  ParamSummaries(post, settings, Shaped(settings->params.post, rows, 4));
  Shaped(settings->thresholds.post, rows, settings->nCuts);
  Shaped(settings->slopes.post, rows, settings->nCuts);
  CutSummaries(post, settings);
  GridReport(post, settings);
  Marginals(post, settings);
  Band(post, data, settings);
  Dispersion(post, settings);
}

}  // namespace kelvora
