// Integrals and quantiles of a grid posterior's marginals and derived quantities.
#include <algorithm>
#include <cmath>

#include "stats/posterior_summary.h"

namespace kelvora {

namespace {

// The polynomial c0 + c1 t + c2 t^2 + c3 t^3 through the nodes around cell i (t from 0 at
// node i to 1 at node i + 1): the cubic through i - 1 .. i + 2, the quadratic through the three
// nearest at either end, the line for a lone cell.
void CellPolynomial(const double* f, uint32_t n, uint32_t i, double* c) {
  c[3] = 0;
  // Tested before i == 0, because a lone cell also has i == 0 and that branch reads f[2].
  if (n == 2) {
    c[0] = f[0];
    c[1] = f[1] - f[0];
    c[2] = 0;
  } else if (i == 0) {
    c[0] = f[0];
    c[1] = -1.5 * f[0] + 2 * f[1] - 0.5 * f[2];
    c[2] = 0.5 * f[0] - f[1] + 0.5 * f[2];
  } else if (i + 2 == n) {
    c[0] = f[i];
    c[1] = 0.5 * (f[i + 1] - f[i - 1]);
    c[2] = 0.5 * f[i - 1] - f[i] + 0.5 * f[i + 1];
  } else {
    const double a = f[i - 1], b = f[i], d = f[i + 1], e = f[i + 2];
    c[0] = b;
    c[1] = -a / 3 - b / 2 + d - e / 6;
    c[2] = a / 2 - b + d / 2;
    c[3] = -a / 6 + b / 2 - d / 2 + e / 6;
  }
}

// Integrates from 0 to t in Horner form, in units of a cell; CellIntegral supplies the factor
// step_.
double PolynomialIntegral(const double* c, double t) {
  return t * (c[0] + t * (c[1] / 2 + t * (c[2] / 3 + t * c[3] / 4)));
}

// The CDF at s of the sum of two uniform variables on [-c1, c1] and [-c2, c2].
double TwoUniformCdf(double s, double c1, double c2) {
  // The sum's density is a trapezoid: flat at 1 / (2 c1) in the middle, with a ramp 2 c2 wide at
  // either end. The cases below need c1 to be the larger half-width.
  if (c1 < c2) std::swap(c1, c2);
  if (c1 <= 0) return s > 0 ? 1.0 : s < 0 ? 0.0 : 0.5;
  if (s <= -c1 - c2) return 0.0;
  if (s >= c1 + c2) return 1.0;
  if (c2 <= 0) return (s + c1) / (2 * c1);
  // The ramps meet the flat part without a jump: with c1 = 2 and c2 = 1, at s = -1 this gives 2 *
  // 2 / 16 = 0.25, as does (s + c1) / (2 c1) = 1 / 4.
  if (s < -c1 + c2) return (s + c1 + c2) * (s + c1 + c2) / (8 * c1 * c2);
  if (s > c1 - c2) return 1 - (c1 + c2 - s) * (c1 + c2 - s) / (8 * c1 * c2);
  return (s + c1) / (2 * c1);
}

}  // namespace

NodeDensity::NodeDensity(const double* values, uint32_t n, double lo, double step)
    : f_(values, values + n), cells_(n > 1 ? n - 1 : 0), lo_(lo), step_(step) {
  for (uint32_t i = 0; i + 1 < n; i++) {
    // An interpolant can dip below zero between nonnegative nodes: values 1, 0, 0, 1 give the
    // middle cell -1/12 of a step. Clamping keeps the running sum in Quantile from falling.
    cells_[i] = std::max(0.0, CellIntegral(i, 1.0));
    total_ += cells_[i];
  }
  if (n == 1) total_ = f_[0];
}

double NodeDensity::CellIntegral(uint32_t cell, double t) const {
  double c[4];
  CellPolynomial(f_.data(), static_cast<uint32_t>(f_.size()), cell, c);
  return step_ * PolynomialIntegral(c, t);
}

// Walks whole cells to the one holding the target mass, then bisects inside it. Values 1, 1, 1
// with step 1 and p = 0.75 have target 1.5: one cell is passed, and half of the next gives lo_ +
// 1.5.
double NodeDensity::Quantile(double p) const {
  const uint32_t cells = static_cast<uint32_t>(cells_.size());
  if (cells == 0) return lo_;
  const double target = std::clamp(p, 0.0, 1.0) * total_;
  double below = 0;
  uint32_t i = 0;
  while (i + 1 < cells && below + cells_[i] < target) below += cells_[i++];
  const double want = std::min(target - below, cells_[i]);
  double a = 0, b = 1;
  for (int k = 0; k < 60; k++) {
    const double t = 0.5 * (a + b);
    (CellIntegral(i, t) < want ? a : b) = t;
  }
  return lo_ + (i + 0.5 * (a + b)) * step_;
}

// Interpolates the products g f rather than f alone, and does not clamp the cells. A single node
// gives g[0] f_[0], which over a total_ of f_[0] leaves g[0].
double NodeDensity::Integral(const double* g) const {
  const uint32_t n = static_cast<uint32_t>(f_.size());
  if (n == 1) return g[0] * f_[0];
  std::vector<double> h(n);
  for (uint32_t i = 0; i < n; i++) h[i] = g[i] * f_[i];
  double sum = 0, c[4];
  for (uint32_t i = 0; i + 1 < n; i++) {
    CellPolynomial(h.data(), n, i, c);
    sum += step_ * PolynomialIntegral(c, 1.0);
  }
  return sum;
}

// The half-widths arrive signed, negative where q falls along an axis, hence fabs. With q of 1, 2,
// 3 on neighbouring nodes c1 is 0.5, so the middle node covers 1.5 to 2.5.
void SmoothedNodes::Add(double q, double weight, double c1, double c2) {
  if (!(weight > 0) || std::isnan(q)) return;
  nodes_.push_back({q, weight, std::fabs(c1), std::fabs(c2)});
}

// Must run after the last Add and before any CDF or quantile, which rely on the sorted nodes,
// below_ and reach_.
void SmoothedNodes::Finish() {
  // Nodes without a share worth counting (1e-12 each, at most about 1e-7 of the mass together)
  // would only widen the reach of every CDF.
  double total = 0;
  for (const Node& n : nodes_) total += n.w;
  std::erase_if(nodes_, [&](const Node& n) { return n.w < 1e-12 * total; });
  std::sort(nodes_.begin(), nodes_.end(), [](const Node& a, const Node& b) { return a.q < b.q; });
  // below_[j] is the mass of the nodes before j: weights 1, 3, 2 give 0, 1, 4, 6.
  below_.resize(nodes_.size() + 1);
  below_[0] = 0;
  for (size_t j = 0; j < nodes_.size(); j++) {
    below_[j + 1] = below_[j] + nodes_[j].w;
    reach_ = std::max(reach_, nodes_[j].c1 + nodes_[j].c2);
  }
  total_ = below_.back();
}

// The spread about each node is symmetric, so it leaves the mean unchanged.
double SmoothedNodes::Mean() const {
  double sum = 0;
  for (const Node& n : nodes_) sum += n.w * n.q;
  return total_ > 0 ? sum / total_ : NAN;
}

// Nodes more than reach_ below t count whole through below_, and those more than reach_ above it
// add nothing, so only the nodes between are evaluated. Needs a positive total_, which both
// quantile methods check first.
double SmoothedNodes::Cdf(double t) const {
  auto byQ = [](const Node& n, double v) { return n.q < v; };
  const size_t first =
      std::lower_bound(nodes_.begin(), nodes_.end(), t - reach_, byQ) - nodes_.begin();
  double mass = below_[first];
  for (size_t j = first; j < nodes_.size() && nodes_[j].q <= t + reach_; j++)
    mass += nodes_[j].w * TwoUniformCdf(t - nodes_[j].q, nodes_[j].c1, nodes_[j].c2);
  return mass / total_;
}

double SmoothedNodes::Quantile(double p) const {
  if (nodes_.empty() || !(total_ > 0)) return NAN;
  double a = nodes_.front().q - reach_, b = nodes_.back().q + reach_;
  const double tolerance = 1e-13 * (std::fabs(a) + std::fabs(b));
  for (int k = 0; k < 100 && b - a > tolerance; k++) {
    const double t = 0.5 * (a + b);
    // The midpoint has rounded onto an end, so further halving could not move the bracket.
    if (t <= a || t >= b) break;
    (Cdf(t) < p ? a : b) = t;
  }
  return 0.5 * (a + b);
}

// Finds the quantile as Quantile does, but from a narrower bracket, by false position, and to an
// absolute tolerance.
double SmoothedNodes::SolveQuantile(double p, double tolerance) const {
  if (nodes_.empty() || !(total_ > 0)) return NAN;
  // The node whose mass takes the cumulative past p: the quantile lies within reach of it.
  const double target = std::clamp(p, 0.0, 1.0) * total_;
  // With weights 1, 3, 2 and p = 0.5 the target is 3, and the first cumulative to reach it is 4,
  // so i = 1.
  const size_t i = std::min<size_t>(
      nodes_.size() - 1,
      std::lower_bound(below_.begin() + 1, below_.end(), target) - (below_.begin() + 1));
  double a = nodes_[i].q - reach_, b = nodes_[i].q + reach_;
  double fa = Cdf(a) - p, fb = Cdf(b) - p;
  // Also ends here when p is 0 or when no node has any spread, which makes a and b equal.
  if (!(b > a) || !(fa < 0)) return a;
  if (!(fb > 0)) return b;
  int side = 0;
  double t = 0.5 * (a + b);
  for (int k = 0; k < 100 && b - a > tolerance; k++) {
    t = (a * fb - b * fa) / (fb - fa);
    if (!(t > a && t < b)) t = 0.5 * (a + b);
    const double ft = Cdf(t) - p;
    if (ft == 0) return t;
    if (ft < 0) {
      a = t;
      fa = ft;
      // When the same end moves twice running, the value kept for the other end is halved. This
      // pulls the next point towards that end, which could otherwise stay put while the steps
      // shrink.
      if (side < 0) fb *= 0.5;
      side = -1;
    } else {
      b = t;
      fb = ft;
      if (side > 0) fa *= 0.5;
      side = 1;
    }
  }
  return t;
}

// Bins hold unnormalised mass, and what falls outside lo to hi is dropped. With bins 2 wide from
// 0, a node at 3.5 with c1 = 1 and c2 = 0 puts 0.75 of its weight in bin 1 and 0.25 in bin 2.
std::vector<double> SmoothedNodes::Histogram(double lo, double hi, int bins) const {
  std::vector<double> mass(bins, 0.0);
  const double width = (hi - lo) / bins;
  if (!(width > 0)) return mass;
  for (const Node& n : nodes_) {
    const double spread = n.c1 + n.c2;
    // A node wholly outside the range gets first > last, so the loop adds nothing for it.
    const int first = std::max(0, static_cast<int>(std::floor((n.q - spread - lo) / width)));
    const int last = std::min(bins - 1, static_cast<int>(std::floor((n.q + spread - lo) / width)));
    for (int b = first; b <= last; b++) {
      const double from = lo + b * width, to = from + width;
      mass[b] += n.w * (TwoUniformCdf(to - n.q, n.c1, n.c2) - TwoUniformCdf(from - n.q, n.c1, n.c2));
    }
  }
  return mass;
}

}  // namespace kelvora
