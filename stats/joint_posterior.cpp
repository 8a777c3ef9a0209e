// The grid posterior of a joint fit and what it says of every quantity of the joint layout.
#include "stats/joint_posterior.h"

#include <algorithm>
#include <cmath>

#include "model/model.h"
#include "model/shape.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "stats/joint_posterior_grid.h"
#include "stats/posterior_summary.h"

namespace kelvora {

namespace {

constexpr double kOpenEdgeWarning = 1e-5;
constexpr int kModeBins = 200;
constexpr double kQuantileTolerance = 1e-12;

// The nodes a quantity lives on: the shared axes' (a shared coefficient), or condition c's part
// (its parameters, thresholds, slopes and own coefficients), with each node's mass.
struct Domain {
  int condition = -1;  // -1: the shared axes
  int of = 0;          // the condition whose quantity it is
  const std::vector<uint16_t>* axes = nullptr;
  const std::vector<double>* weight = nullptr;
};

double Quantile(const SmoothedNodes& sample, double p) {
  return sample.SolveQuantile(p, kQuantileTolerance * (1 + std::fabs(sample.Mean())));
}

// The mode of a smoothed marginal: the highest of kModeBins bins between its 0.0005 and
// 0.9995 quantiles, refined by the parabola through it and its neighbours.
double SmoothedMode(const SmoothedNodes& sample) {
  const double lo = Quantile(sample, 0.0005), hi = Quantile(sample, 0.9995);
  if (!(hi > lo)) return Quantile(sample, 0.5);
  const double width = (hi - lo) / kModeBins;
  const std::vector<double> mass = sample.Histogram(lo, hi, kModeBins);
  const int best = static_cast<int>(std::max_element(mass.begin(), mass.end()) - mass.begin());
  double offset = 0;  // from the bin's centre, in bins
  if (best > 0 && best + 1 < kModeBins) {
    const double curve = mass[best - 1] - 2 * mass[best] + mass[best + 1];
    if (curve < 0) offset = std::clamp(0.5 * (mass[best - 1] - mass[best + 1]) / curve, -0.5, 0.5);
  } else {
    offset = best == 0 ? -0.5 : 0.5;  // rising towards the end of the support
  }
  return lo + (best + 0.5 + offset) * width;
}

class Summaries {
 public:
  Summaries(const JointGridSpace& space, const JointGridValues& values, const JointLayout& layout,
            const std::vector<double>& conf, JointPosterior& out)
      : s_(space), v_(values), layout_(layout), conf_(conf), out_(out) {
    const uint64_t outer = s_.SharedNodes();
    sharedWeight_.resize(outer);
    for (uint64_t g = 0; g < outer; g++)
      sharedWeight_[g] = v_.outer[g] > -INF ? std::exp(v_.outer[g] - v_.top) : 0.0;
    conditionWeight_.resize(s_.conditions);
    for (uint16_t c = 0; c < s_.conditions; c++) {
      const uint64_t L = s_.OwnNodes(c);
      std::vector<double>& w = conditionWeight_[c];
      w.assign(outer * L, 0.0);
      for (uint64_t g = 0; g < outer; g++) {
        if (!(sharedWeight_[g] > 0)) continue;
        const double base = v_.outer[g] - v_.top - v_.inner[c * outer + g];
        for (uint64_t l = 0; l < L; l++) {
          const double t = v_.term[c][g * L + l];
          if (t > -INF) w[g * L + l] = std::exp(base + t) * TrapezoidWeight(s_, s_.own[c], l);
        }
      }
    }
  }

  // Quantity j of the layout, into column j of the output.
  void Summarise(size_t j) const {
    const Domain domain = DomainOf(j);
    const std::vector<uint16_t>& axes = *domain.axes;
    const std::vector<double>& weight = *domain.weight;
    const uint64_t nodes = weight.size();
    const uint16_t c = static_cast<uint16_t>(domain.of);
    // At the nodes with mass only: elsewhere the parameters may be outside the shape's range.
    std::vector<double> q(nodes, NaN), z(s_.n, 0.0), theta(s_.n);
    for (uint64_t node = 0; node < nodes; node++) {
      if (!(weight[node] > 0)) continue;
      Nodes(axes, node, z.data());
      s_.Theta(c, z.data(), theta.data());
      q[node] = Quantity(j, c, theta.data());
    }
    // Half the change of q across each node's cell along every axis: the largest, and the
    // root of the others' squares.
    std::vector<uint64_t> stride(axes.size(), 1);
    for (size_t a = axes.size(); a-- > 1;) stride[a - 1] = stride[a] * s_.axes[axes[a]].points;
    SmoothedNodes sample;
    for (uint64_t node = 0; node < nodes; node++) {
      if (!(weight[node] > 0)) continue;
      double largest = 0, squares = 0;
      for (size_t a = 0; a < axes.size(); a++) {
        const uint32_t points = s_.axes[axes[a]].points;
        const uint32_t i = static_cast<uint32_t>(node / stride[a] % points);
        // Neighbours without mass have no value: the difference is then one-sided.
        const uint64_t lo = i > 0 && !std::isnan(q[node - stride[a]]) ? node - stride[a] : node;
        const uint64_t hi =
            i + 1 < points && !std::isnan(q[node + stride[a]]) ? node + stride[a] : node;
        const double steps = static_cast<double>((hi - lo) / stride[a]);
        const double half = steps > 0 ? std::fabs(0.5 * (q[hi] - q[lo]) / steps) : 0.0;
        if (!std::isfinite(half)) continue;
        squares += half * half;
        largest = std::max(largest, half);
      }
      sample.Add(q[node], weight[node], largest,
                 std::sqrt(std::max(0.0, squares - largest * largest)));
    }
    sample.Finish();
    const size_t count = layout_.Count();
    out_.post[0 * count + j] = sample.Mean();
    out_.post[1 * count + j] = Quantile(sample, 0.5);
    out_.post[2 * count + j] = SmoothedMode(sample);
    for (size_t l = 0; l < conf_.size(); l++)
      out_.post[(3 + l) * count + j] = Quantile(sample, conf_[l]);
  }

 private:
  Domain DomainOf(size_t j) const {
    int condition = -1;
    if (j < layout_.nTheta) {
      for (uint16_t c = 0; c < s_.conditions; c++)
        if (std::find(s_.own[c].begin(), s_.own[c].end(), j) != s_.own[c].end()) condition = c;
    } else {
      condition = static_cast<int>((j - layout_.nTheta) / layout_.PerCondition());
      // A quantity of shared coefficients alone lives on the shared axes, so that it is the
      // same in every condition.
      const size_t k = (j - layout_.nTheta) % layout_.PerCondition();
      const ParameterMap& map = s_.setup->map;
      bool sharedOnly = true;
      for (uint16_t t = 0; t < map.nTheta && sharedOnly; t++)
        for (int p = 0; p < 4; p++)
          if ((k >= 4 || static_cast<int>(k) == p) &&
              map.Weight(static_cast<uint16_t>(condition), p, t) != 0 &&
              std::find(s_.shared.begin(), s_.shared.end(), t) == s_.shared.end())
            sharedOnly = false;
      if (sharedOnly) return {-1, condition, &s_.shared, &sharedWeight_};
    }
    if (condition < 0) return {-1, 0, &s_.shared, &sharedWeight_};
    return {condition, condition, &s_.axesOf[condition], &conditionWeight_[condition]};
  }

  void Nodes(const std::vector<uint16_t>& axes, uint64_t index, double* z) const {
    for (size_t i = axes.size(); i-- > 0;) {
      const GridAxis& a = s_.axes[axes[i]];
      z[axes[i]] = a.Node(static_cast<uint32_t>(index % a.points));
      index /= a.points;
    }
  }

  // The value of quantity j at theta, condition c's for a condition's quantity.
  double Quantity(size_t j, uint16_t c, const double* theta) const {
    if (j < layout_.nTheta) return theta[j];
    const size_t k = (j - layout_.nTheta) % layout_.PerCondition();
    double p[4];
    s_.setup->map.Apply(theta, c, p);
    if (k < 4) return p[k];
    const Model& model = s_.setup->models[c];
    const size_t cuts = layout_.cuts.size();
    const size_t cut = (k - 4) % cuts;
    double threshold = NaN, slope = NaN;
    ThresholdAndSlope(model.shape, p, layout_.cuts[cut], &threshold, &slope, VALUE,
                      model.logSlopes);
    return k - 4 < cuts ? threshold : slope;
  }

  const JointGridSpace& s_;
  const JointGridValues& v_;
  const JointLayout& layout_;
  const std::vector<double>& conf_;
  JointPosterior& out_;
  std::vector<double> sharedWeight_;
  std::vector<std::vector<double>> conditionWeight_;
};

// The share of the mass at each end of every axis; a warning for an open end that holds more
// than a negligible share.
double EdgeShares(const JointGridSpace& space, const JointGridValues& values,
                  const std::vector<std::string>* names) {
  std::vector<std::vector<double>> marginals(space.n);
  JointGridMarginals(space, values, marginals);
  double largest = 0;
  for (uint16_t k = 0; k < space.n; k++) {
    const GridAxis& a = space.axes[k];
    const std::vector<double>& m = marginals[k];
    double mass = 0;
    for (double v : m) mass += v;
    for (const bool low : {true, false}) {
      const double share = (low ? m.front() : m.back()) * (a.points > 1 ? 0.5 : 1) / mass;
      if (low ? a.loBound : a.hiBound) continue;
      largest = std::max(largest, share);
      if (!(share > kOpenEdgeWarning)) continue;
      const std::string name =
          names != nullptr && k < names->size() ? (*names)[k] : "coefficient " + std::to_string(k + 1);
      VekWarning("POSTERIOR: the joint posterior does not fall off within the grid: %.2g of its "
                 "mass lies at the %s end of the axis of %s; a prior on it would bound it",
                 share, low ? "lower" : "upper", name.c_str());
    }
  }
  return largest;
}

}  // namespace

JointPosterior JointGridPosterior(const JointSetup& setup, const JointLayout& layout,
                                  const ConditionData& data, const double* theta,
                                  const std::vector<double>& conf, unsigned threads,
                                  const std::vector<std::string>* names) {
  JointGridSpace space = MakeJointGridSpace(setup, data, theta, threads);
  if (space.n > 0) SizeJointGrid(space);
  const JointGridValues values = EvaluateJointGrid(space);
  if (!(values.top > -INF))
    VekError("POSTERIOR: the posterior has no mass on the grid around the fit");
  JointPosterior out;
  out.points = space.n > 0 ? space.axes[0].points : 1;
  out.nodes = space.Terms();
  out.edgeShare = space.n > 0 ? EdgeShares(space, values, names) : 0;
  out.post.assign((3 + conf.size()) * layout.Count(), NaN);
  const Summaries summaries(space, values, layout, conf, out);
  // Every quantity a task of its own, each writing its own column.
  OnGridThreads(threads, layout.Count(),
                [&](unsigned long j, unsigned) { summaries.Summarise(j); });
  out.evaluations = space.evaluations;
  return out;
}

}  // namespace kelvora
