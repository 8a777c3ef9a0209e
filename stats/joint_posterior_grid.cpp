// The joint posterior's grid: coordinates from the fit's curvature, each condition's term on
// its part of the grid (the shared axes and its own), on the space's threads, and the ranges.
#include "stats/joint_posterior_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fit/joint_cost.h"
#include "fit/objective.h"
#include "model/model.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/parallel.h"
#include "stats/joint_posterior.h"

namespace kelvora {

namespace {

// Nodes of one condition's part that make one task in EvaluateJointGrid; its second pass also aims
// for about this many terms per task.
constexpr uint64_t kSliceNodes = 2048;
// Cap on Terms() for each pass of the range search: SizeJointGrid lowers the coarse points per
// axis until the terms fit under it, or until it reaches 5.
constexpr uint64_t kCoarseNodes = 100000;

// Whether coefficient j is parameter k itself (weight 1) in every condition it moves.
bool IsParameterItself(const ParameterMap& map, uint16_t j, int k) {
  // A coefficient with no weight anywhere also passes, since only a nonzero weight on another
  // parameter, or one other than 1 on k, rejects it.
  for (uint16_t c = 0; c < map.conditions; c++)
    for (int l = 0; l < 4; l++) {
      const double w = map.Weight(c, l, j);
      if (w != 0 && (l != k || w != 1)) return false;
    }
  return true;
}

// `last` is written only when some condition is moved. Callers set it to 0 first, so a coefficient
// that moves nothing counts as condition 0's own.
uint16_t ConditionsMoved(const ParameterMap& map, uint16_t j, uint16_t* last) {
  uint16_t count = 0;
  for (uint16_t c = 0; c < map.conditions; c++)
    for (int k = 0; k < 4; k++)
      if (map.Weight(c, k, j) != 0) {
        count++;
        *last = c;
        // One nonzero weight is enough: a condition counts once even if j moves several of its
        // parameters.
        break;
      }
  return count;
}

// The curvature of minus the log posterior in phi at the fit: the Hessian where it is positive
// definite, else the expected information (raised on its diagonal as needed); Sigma, its
// inverse, into sigma.
void CovarianceAtTheFit(JointGridSpace& s, std::vector<double>& sigma) {
  const uint16_t n = s.n;
  JointContext context = MakeJointContext(*s.setup, s.data);
  std::vector<double> g(n), H(n * n), E(n * n);
  const bool hessian = JointDerivatives(context, s.theta.data(), g.data(), H.data(), E.data());
  const bool information = hessian || JointInformation(context, s.theta.data(), E.data());
  // d/dphi = theta d/dtheta on a log axis; the Hessian gains theta g on the diagonal.
  for (uint16_t i = 0; i < n; i++)
    for (uint16_t j = 0; j < n; j++) {
      // Chain rule for second derivatives: each log axis contributes its theta. With theta_i = 2
      // on a log axis and j on a plain one, the entry doubles; with both on log axes it is scaled
      // by theta_i times theta_j.
      const double f = (s.logAxis[i] ? s.theta[i] : 1) * (s.logAxis[j] ? s.theta[j] : 1);
      H[i * n + j] *= f;
      E[i * n + j] *= f;
      if (i == j && s.logAxis[i]) H[i * n + j] += s.theta[i] * g[i];
    }
  std::vector<double> unit(n), column(n);
  // Solves M x = e_j for each j, which gives the inverse column by column. A failure can leave
  // some columns of sigma written, but a later success overwrites them all.
  auto invert = [&](const std::vector<double>& M, double ridge) {
    for (uint16_t j = 0; j < n; j++) {
      std::fill(unit.begin(), unit.end(), 0.0);
      unit[j] = 1;
      if (!SolvePositiveDefinite(n, M, ridge, unit.data(), column.data())) return false;
      for (uint16_t i = 0; i < n; i++) sigma[i * n + j] = column[i];
    }
    return true;
  };
  sigma.assign(n * n, 0.0);
  if (hessian && invert(H, 0)) return;
  // The ridge starts at 0, then goes to 1e-8 and grows a hundredfold per try while it is at most
  // 1. The first one that lets the matrix be solved is taken, so the information is changed as
  // little as needed.
  if (information)
    for (double ridge = 0; ridge <= 1; ridge = ridge == 0 ? 1e-8 : ridge * 100)
      if (invert(E, ridge)) return;
  VekError("POSTERIOR: the joint posterior has no curvature at the fit to lay its grid by");
}

// T from Sigma: each coordinate in turn is its regression on its parents plus its own z
// scaled by the conditional spread. Asymptotes have no parents (their bounds stay along their
// own axes); a shared coefficient's parents are the shared ones before it, a condition's own
// the shared ones and its own before it. So each condition depends on the shared axes and its
// own only.
void BuildTransform(JointGridSpace& s, const std::vector<double>& sigma) {
  const uint16_t n = s.n;
  const ParameterMap& map = s.setup->map;
  auto asymptote = [&](uint16_t j) { return map.ParameterOf(j) >= 2; };
  // The shared group must come first: the own groups take shared coefficients as parents and read
  // their finished rows of T.
  std::vector<std::vector<uint16_t>> groups{s.shared};
  for (const std::vector<uint16_t>& own : s.own) groups.push_back(own);
  s.T.assign(n * n, 0.0);
  for (size_t gi = 0; gi < groups.size(); gi++) {
    std::vector<uint16_t> order;
    // Asymptotes go before the others of their group, so that alpha and beta coefficients can have
    // them as parents although they have none themselves.
    for (const bool first : {true, false})
      for (uint16_t j : groups[gi])
        if (asymptote(j) == first) order.push_back(j);
    std::vector<uint16_t> before = gi == 0 ? std::vector<uint16_t>{} : s.shared;
    for (uint16_t k : order) {
      const std::vector<uint16_t> parents = asymptote(k) ? std::vector<uint16_t>{} : before;
      const size_t m = parents.size();
      std::vector<double> A(m * m), b(m), coef(m);
      for (size_t a = 0; a < m; a++) {
        b[a] = sigma[parents[a] * n + k];
        for (size_t c = 0; c < m; c++) A[a * m + c] = sigma[parents[a] * n + parents[c]];
      }
      // If the parents' covariance cannot be solved, the coefficient is treated as independent of
      // them: its row of T keeps only the diagonal, with its full variance.
      if (m > 0 && !SolvePositiveDefinite(static_cast<uint16_t>(m), A, 1e-12, b.data(), coef.data()))
        std::fill(coef.begin(), coef.end(), 0.0);
      // What the parents leave unexplained. With a parent of variance 4, a covariance of 1 and an
      // own variance of 1, coef is 0.25 and the variance left is 1 - 1 * 0.25 = 0.75.
      double variance = sigma[k * n + k];
      for (size_t a = 0; a < m; a++) variance -= b[a] * coef[a];
      // Rounding or near-collinear coefficients can bring the remainder to zero or below. The
      // floor keeps the spread at a thousandth of the standard deviation or more, so the axis does
      // not collapse and the root is not NaN.
      const double spread = std::sqrt(std::max(variance, 1e-6 * sigma[k * n + k]));
      s.T[k * n + k] = spread;
      // Puts each parent's own row in place of the parent, so that row k is in terms of z alone.
      // In the example above the parent's diagonal is 2, so the entry is 0.25 * 2 = 0.5, and 0.5
      // squared plus 0.75 gives back the variance of 1.
      for (size_t a = 0; a < m; a++)
        for (uint16_t i = 0; i < n; i++) s.T[k * n + i] += coef[a] * s.T[parents[a] * n + i];
      before.push_back(k);
    }
  }
}

// Each condition's flat ranges of alpha and beta without a prior, as a single fit's grid has
// them around that condition's values at the fit.
void FlatRanges(JointGridSpace& s) {
  // Unbounded until a single fit's grid supplies a range, so a parameter without an axis there is
  // not cut off here.
  s.flat.assign(s.conditions, {{-INF, INF}, {-INF, INF}, false});
  for (uint16_t c = 0; c < s.conditions; c++) {
    // A copy, because the fitted values and the form are overwritten below and the setup's model
    // must keep its own.
    Model model = s.setup->models[c];
    double p[4];
    s.setup->map.Apply(s.theta.data(), c, p);
    for (int k = 0; k < 4; k++) model.params[k].fitted = p[k];
    model.shiftSlopeForm = false;
    const GridSpace single = MakeGridSpace(s.data[c], &model, false, 1);
    for (uint32_t a = 0; a < single.nAxes; a++) {
      const GridAxis& axis = single.axes[a];
      if (axis.param > 1) continue;
      double* range = axis.param == 0 ? s.flat[c].alpha : s.flat[c].beta;
      range[0] = axis.floor;
      range[1] = axis.ceiling;
      // With a log axis the floor and ceiling are logs of beta, so ConditionTerm must compare log
      // beta with them.
      if (axis.param == 1) s.flat[c].betaLog = axis.log;
    }
  }
}

// Both ends count as inside. A NaN fails both comparisons and so lies outside.
bool Within(double v, const double* range) { return v >= range[0] && v <= range[1]; }

}  // namespace

JointGridShape JointGridPoints(const ParameterMap& map) {
  JointGridShape shape;
  shape.coefficients = map.nTheta;
  std::vector<uint16_t> own(map.conditions, 0);
  for (uint16_t j = 0; j < map.nTheta; j++) {
    uint16_t last = 0;
    if (ConditionsMoved(map, j, &last) > 1) shape.shared++;
    else own[last]++;
  }
  for (uint16_t o : own) shape.mostOwn = std::max(shape.mostOwn, o);
  const uint32_t axes = shape.shared + shape.mostOwn;
  if (axes == 0) {
    shape.points = 1;
    shape.nodes = map.conditions;
    return shape;
  }
  // Shared axes multiply every condition's nodes, while own axes only add up across conditions.
  // With one shared axis and two conditions of one own axis each, m points give m * (m + m) nodes,
  // 321602 at m = 401. Counted in double, since the powers can exceed an integer's range.
  auto nodes = [&](double m) {
    double sum = 0;
    for (uint16_t o : own) sum += std::pow(m, o);
    return std::pow(m, shape.shared) * sum;
  };
  uint32_t m = axes == 1 ? 1001 : 401;
  while (m > 1 && nodes(m) > static_cast<double>(kJointGridNodes)) m--;
  if (m % 2 == 0) m--;  // odd: a middle node
  // Too coarse to be of use: the shape goes back without points, which JointGridRefusal turns into
  // its message and SizeJointGrid into an error.
  if (m < kJointGridPoints) return shape;
  shape.points = m;
  shape.nodes = static_cast<uint64_t>(nodes(m));
  return shape;
}

std::string JointGridRefusal(const ParameterMap& map) {
  const JointGridShape shape = JointGridPoints(map);
  if (shape.points > 0) return "";
  char text[400];
  std::snprintf(text, sizeof text,
                "#posterior grid: a joint model of %u free coefficients (%u shared by conditions, "
                "%u of one condition alone) is too many for a grid of %u points along each "
                "within %llu nodes: fix or share parameters, or model them by fewer coefficients",
                shape.coefficients, shape.shared, shape.mostOwn, kJointGridPoints,
                static_cast<unsigned long long>(kJointGridNodes));
  return text;
}

uint64_t JointGridSpace::SharedNodes() const {
  uint64_t nodes = 1;
  for (uint16_t k : shared) nodes *= axes[k].points;
  return nodes;
}

uint64_t JointGridSpace::OwnNodes(uint16_t c) const {
  uint64_t nodes = 1;
  for (uint16_t k : own[c]) nodes *= axes[k].points;
  return nodes;
}

uint64_t JointGridSpace::Terms() const {
  uint64_t terms = 0;
  for (uint16_t c = 0; c < conditions; c++) terms += SharedNodes() * OwnNodes(c);
  return terms;
}

// Reads index as a number whose digits are the axes' nodes. With axes of 3 and 5 points, index 7
// is node 7 % 5 = 2 on the last axis and 7 / 5 = 1 on the first.
void JointGridSpace::NodeAxes(uint16_t c, uint64_t index, double* z) const {
  const std::vector<uint16_t>& list = axesOf[c];
  for (size_t i = list.size(); i-- > 0;) {
    const GridAxis& a = axes[list[i]];
    z[list[i]] = a.Node(static_cast<uint32_t>(index % a.points));
    index /= a.points;
  }
}

// Summing over the condition's own list is enough because BuildTransform leaves the other entries
// of these rows of T at zero; z is not read on other axes.
void JointGridSpace::Theta(uint16_t c, const double* z, double* out) const {
  std::copy(theta.begin(), theta.end(), out);
  const std::vector<uint16_t>& list = axesOf[c];
  for (uint16_t j : list) {
    double phi = centre[j];
    for (uint16_t k : list) phi += T[j * n + k] * z[k];
    out[j] = logAxis[j] ? std::exp(phi) : phi;
  }
}

double TrapezoidWeight(const JointGridSpace& space, const std::vector<uint16_t>& axes,
                       uint64_t index) {
  double w = 1;
  for (size_t i = axes.size(); i-- > 0;) {
    const uint32_t points = space.axes[axes[i]].points;
    const uint64_t at = index % points;
    // Halved once per axis on which the node is an end: with 5 x 5 points, index 0 weighs 0.25 and
    // index 2 weighs 0.5. An axis of a single point is not halved. The spacing is left out, being
    // the same factor for every node.
    if (points > 1 && (at == 0 || at + 1 == points)) w *= 0.5;
    index /= points;
  }
  return w;
}

JointGridSpace MakeJointGridSpace(const JointSetup& setup, const ConditionData& data,
                                  const double* theta, unsigned threads) {
  JointGridSpace s;
  const ParameterMap& map = setup.map;
  // Only the address is kept, so the setup must outlive the space.
  s.setup = &setup;
  s.data = data;
  s.n = map.nTheta;
  s.conditions = map.conditions;
  s.threads = threads;  // 0: one per core
  s.theta.assign(theta, theta + s.n);
  s.own.resize(s.conditions);
  s.logAxis.assign(s.n, 0);
  s.jacobian.assign(s.n, 0);
  s.centre.resize(s.n);
  for (uint16_t j = 0; j < s.n; j++) {
    uint16_t last = 0;
    (ConditionsMoved(map, j, &last) > 1 ? s.shared : s.own[last]).push_back(j);
    // The positive value at the fit is required because the centre is its log. This must be
    // settled before CovarianceAtTheFit, which scales the curvature by it.
    s.logAxis[j] = IsParameterItself(map, j, 1) && theta[j] > 0;
    for (uint16_t c = 0; c < s.conditions && s.logAxis[j]; c++)
      if (map.Weight(c, 1, j) != 0 && setup.models[c].params[1].prior.fn != nullptr)
        s.jacobian[j] = 1;
    s.centre[j] = s.logAxis[j] ? std::log(theta[j]) : theta[j];
  }
  s.axesOf.resize(s.conditions);
  for (uint16_t c = 0; c < s.conditions; c++) {
    // Shared axes first, own ones after: EvaluateJointGrid relies on this order when it finds
    // shared node g's own nodes at g * OwnNodes(c) onwards.
    s.axesOf[c] = s.shared;
    s.axesOf[c].insert(s.axesOf[c].end(), s.own[c].begin(), s.own[c].end());
  }
  s.axes.resize(s.n);
  for (uint16_t j = 0; j < s.n; j++) s.axes[j].points = 1;
  if (s.n > 0) {
    std::vector<double> sigma;
    CovarianceAtTheFit(s, sigma);
    BuildTransform(s, sigma);
  }
  FlatRanges(s);
  return s;
}

double ConditionTerm(const JointGridSpace& space, uint16_t c, FitContext& context,
                     const double* z, double* theta) {
  space.Theta(c, z, theta);
  double p[4];
  space.setup->map.Apply(theta, c, p);
  const JointGridSpace::Flat& flat = space.flat[c];
  if (!Within(p[0], flat.alpha)) return -INF;
  // The sign is tested before the log is taken, so a beta of zero or below is simply outside the
  // support.
  if (flat.betaLog ? !(p[1] > 0) || !Within(std::log(p[1]), flat.beta) : !Within(p[1], flat.beta))
    return -INF;
  if (!CheckParams(context.model->shape, p, nullptr)) return -INF;
  const double cost = NegLogPosterior(context, p);
  // Written as a negation so that a NaN cost is rejected along with an infinite one.
  if (!(cost < INF)) return -INF;
  double lp = -cost;
  for (uint16_t j : space.own[c])
    if (space.jacobian[j]) lp += std::log(theta[j]);
  // The conditions' terms are added together, so a shared coefficient's Jacobian may enter through
  // one of them only; with three conditions it would otherwise count three times.
  if (c == 0)
    for (uint16_t j : space.shared)
      if (space.jacobian[j]) lp += std::log(theta[j]);
  return lp;
}

JointGridValues EvaluateJointGrid(JointGridSpace& space) {
  const uint16_t C = space.conditions;
  const uint64_t outer = space.SharedNodes();
  JointGridValues v;
  v.term.resize(C);
  // Slices of each condition's part; each node's term depends on nothing else, so any split
  // gives the same bits.
  std::vector<std::pair<uint16_t, uint64_t>> slices;
  for (uint16_t c = 0; c < C; c++) {
    const uint64_t nodes = outer * space.OwnNodes(c);
    // Sized before any thread starts, so the tasks write to separate elements and nothing is
    // reallocated under them.
    v.term[c].resize(nodes);
    for (uint64_t start = 0; start < nodes; start += kSliceNodes) slices.push_back({c, start});
  }
  const unsigned workers = ThreadsFor(space.threads, slices.size());
  // One context per worker and condition, because ConditionTerm takes it as non-const and threads
  // must not share it.
  std::vector<std::vector<FitContext>> contexts(std::max(1u, workers));
  for (std::vector<FitContext>& set : contexts)
    for (uint16_t c = 0; c < C; c++)
      set.push_back(FitContext{space.data[c], &space.setup->jointModels[c], false});
  std::vector<std::vector<double>> scratch(contexts.size(), std::vector<double>(2 * space.n + 1));
  OnGridThreads(space.threads, slices.size(), [&](unsigned long task, unsigned worker) {
    const auto [c, start] = slices[task];
    double* z = scratch[worker].data();
    double* theta = z + space.n;
    std::vector<double>& term = v.term[c];
    const uint64_t end = std::min<uint64_t>(term.size(), start + kSliceNodes);
    for (uint64_t node = start; node < end; node++) {
      space.NodeAxes(c, node, z);
      term[node] = ConditionTerm(space, c, contexts[worker][c], z, theta);
    }
  });
  space.evaluations += space.Terms();
  // Each shared node's sums over every condition's own nodes, by slices of shared nodes.
  v.inner.assign(C * outer, -INF);
  v.outer.assign(outer, 0.0);
  // Terms() / outer is the number of own nodes summed per shared node. With two conditions of 41
  // own nodes that is 82, so a task takes 2048 / 82 = 24 shared nodes.
  const uint64_t perTask = std::max<uint64_t>(1, kSliceNodes / std::max<uint64_t>(1, space.Terms() / outer));
  OnGridThreads(space.threads, (outer + perTask - 1) / perTask, [&](unsigned long task, unsigned) {
    for (uint64_t g = task * perTask; g < std::min(outer, (task + 1) * perTask); g++) {
      double sum = std::log(TrapezoidWeight(space, space.shared, g));
      for (uint16_t c = 0; c < C; c++) {
        const uint64_t L = space.OwnNodes(c);
        const double* t = &v.term[c][g * L];
        // The largest term is taken out before exponentiating, or very low log densities would all
        // underflow to zero. Two terms of -1000 with weight 1 give a mass of 2 and an inner sum of
        // -1000 + log 2, about -999.31.
        const double top = *std::max_element(t, t + L);
        double mass = 0;
        if (top > -INF)
          for (uint64_t l = 0; l < L; l++)
            if (t[l] > -INF) mass += TrapezoidWeight(space, space.own[c], l) * std::exp(t[l] - top);
        v.inner[c * outer + g] = top > -INF ? top + std::log(mass) : -INF;
        // Given the shared coordinates the conditions are independent, so their masses multiply
        // and the logs add. One condition without support makes the whole shared node -INF.
        sum += v.inner[c * outer + g];
      }
      v.outer[g] = sum;
    }
  });
  v.top = *std::max_element(v.outer.begin(), v.outer.end());
  return v;
}

void JointGridMarginals(const JointGridSpace& space, const JointGridValues& v,
                        std::vector<std::vector<double>>& marginals) {
  const uint64_t outer = space.SharedNodes();
  for (uint16_t k = 0; k < space.n; k++) marginals[k].assign(space.axes[k].points, 0.0);
  // No node has support: the marginals stay at zero, and the division by the top below is avoided.
  if (!(v.top > -INF)) return;
  // The node's place on the axis at `position`: the faster axes after it are divided away, then
  // the remainder is taken, in the same order as NodeAxes.
  auto index = [&](const std::vector<uint16_t>& axes, uint64_t node, size_t position) {
    for (size_t i = axes.size(); --i > position;) node /= space.axes[axes[i]].points;
    return static_cast<uint32_t>(node % space.axes[axes[position]].points);
  };
  // The marginal's own axis is not halved at its ends.
  auto unhalved = [&](uint16_t k, uint32_t i) {
    const uint32_t points = space.axes[k].points;
    return points > 1 && (i == 0 || i + 1 == points) ? 2.0 : 1.0;
  };
  for (uint64_t g = 0; g < outer; g++) {
    if (!(v.outer[g] > -INF)) continue;
    const double w = std::exp(v.outer[g] - v.top);
    for (size_t a = 0; a < space.shared.size(); a++) {
      const uint16_t k = space.shared[a];
      const uint32_t i = index(space.shared, g, a);
      marginals[k][i] += w * unhalved(k, i);
    }
    for (uint16_t c = 0; c < space.conditions; c++) {
      if (space.own[c].empty()) continue;
      const uint64_t L = space.OwnNodes(c);
      // Takes condition c's summed mass out of the shared node's total, so that adding one term t
      // puts a single own node in its place while the other conditions stay summed. It is finite
      // because a finite outer means every inner is finite.
      const double base = v.outer[g] - v.top - v.inner[c * outer + g];
      for (uint64_t l = 0; l < L; l++) {
        const double t = v.term[c][g * L + l];
        if (!(t > -INF)) continue;
        const double wl = std::exp(base + t) * TrapezoidWeight(space, space.own[c], l);
        for (size_t a = 0; a < space.own[c].size(); a++) {
          const uint16_t k = space.own[c][a];
          const uint32_t i = index(space.own[c], l, a);
          marginals[k][i] += wl * unhalved(k, i);
        }
      }
    }
  }
}

void SizeJointGrid(JointGridSpace& space) {
  const JointGridShape shape = JointGridPoints(space.setup->map);
  if (shape.points == 0) VekError("%s", JointGridRefusal(space.setup->map).c_str());
  std::vector<std::vector<FitContext>> contexts(1);
  for (uint16_t c = 0; c < space.conditions; c++)
    contexts[0].push_back(FitContext{space.data[c], &space.setup->jointModels[c], false});
  std::vector<double> z(space.n), theta(space.n);
  RangeSearch search;
  search.axes = space.axes.data();
  search.nAxes = space.n;
  uint32_t coarse = std::min<uint32_t>(shape.points, 41);
  // With one shared axis and two conditions of two own axes each, the terms are 2 * m^3: 37 points
  // give 101306, too many, and 36 give 93312, so 36 is used.
  for (; coarse > 5; coarse--) {
    for (GridAxis& a : space.axes) a.points = coarse;
    if (space.Terms() <= kCoarseNodes) break;
  }
  search.coarsePoints = coarse;
  // Moves one axis with all others at z = 0, the fit, and adds the conditions until one has no
  // support.
  search.alongAxis = [&](uint32_t k, double u) {
    std::fill(z.begin(), z.end(), 0.0);
    z[k] = u;
    double lp = 0;
    for (uint16_t c = 0; c < space.conditions && lp > -INF; c++)
      lp += ConditionTerm(space, c, contexts[0][c], z.data(), theta.data());
    space.evaluations += space.conditions;
    return lp;
  };
  // z = 0 is the fit itself, since phi = centre + T z.
  search.mode = [](uint32_t) { return 0.0; };
  // Only an asymptote's axis is its coordinate alone, so only its support's edges are the grid's.
  search.open = [&](uint32_t k) { return space.setup->map.ParameterOf(static_cast<uint16_t>(k)) < 2; };
  search.firstStep = [](uint32_t, double) { return 0.05; };
  search.masses = [&](std::vector<std::vector<double>>& marginals) {
    const JointGridValues v = EvaluateJointGrid(space);
    JointGridMarginals(space, v, marginals);
    double total = 0;
    for (double m : marginals[0]) total += m;
    return total;
  };
  SearchRanges(search);
  // Only after the search, which ran on the coarse points; the ranges it found stay and the axes
  // are divided more finely.
  for (GridAxis& a : space.axes) a.points = shape.points;
}

}  // namespace kelvora
