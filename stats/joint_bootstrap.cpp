// The joint fit's bootstrap and its limits, and the bootstrap of a likelihood-ratio test.
#include "stats/joint_bootstrap.h"

#include <algorithm>
#include <cmath>

#include "fit/joint_cost.h"
#include "fit/joint_fit.h"
#include "runtime/numeric.h"
#include "runtime/random.h"
#include "stats/calibration.h"
#include "stats/gof.h"
#include "stats/joint_simulation.h"
#include "stats/limits.h"

namespace kelvora {

namespace {

// The gradient in theta of every quantity of the row (count x nTheta, row by row).
std::vector<double> QuantityGradients(const JointSetup& setup, const JointLayout& layout,
                                      const double* theta) {
  const ParameterMap& map = setup.map;
  const uint16_t n = map.nTheta;
  std::vector<double> gradients(layout.Count() * n, 0.0);
  // Theta's own entries fill the first nTheta rows of the layout, so their gradients form an
  // identity block.
  for (uint16_t j = 0; j < n; j++) gradients[j * n + j] = 1;
  for (uint16_t c = 0; c < map.conditions; c++) {
    double p[4];
    map.Apply(theta, c, p);
    const ShapeFunction shape = setup.models[c].shape;
    // The map's weights serve directly as the derivatives of each condition's four parameters. A
    // parameter that no entry of theta moves has zero weights, so its row stays 0 and
    // JointVariances later gives it variance 0.
    for (int k = 0; k < 4; k++)
      for (uint16_t j = 0; j < n; j++)
        gradients[layout.Param(c, k) * n + j] = map.Weight(c, k, j);
    for (size_t i = 0; i < layout.cuts.size(); i++)
      for (int k = 0; k < 2; k++) {  // thresholds and slopes of F depend on alpha and beta only
        // dt and ds are the derivatives of the threshold and the slope with respect to p[k],
        // because the call passes k where JointQuantities passes VALUE.
        double dt = 0, ds = 0;
        ThresholdAndSlope(shape, p, layout.cuts[i], &dt, &ds, static_cast<int16_t>(k),
                          setup.models[c].logSlopes);
        for (uint16_t j = 0; j < n; j++) {
          // Chain rule: an entry of theta may move both alpha and beta, so the two passes of k add
          // up. This relies on the matrix having been filled with zeros.
          gradients[layout.Threshold(c, i) * n + j] += dt * map.Weight(c, k, j);
          gradients[layout.Slope(c, i) * n + j] += ds * map.Weight(c, k, j);
        }
      }
  }
  return gradients;
}

// The Cholesky factor L of the n x n matrix M (row by row, positive definite) in place of its
// lower triangle: false where M is not positive definite (as SolvePositiveDefinite judges).
bool CholeskyFactor(uint16_t n, std::vector<double>& M) {
  // The largest diagonal entry sets the scale of the pivot test below, so that the test does not
  // depend on the units of theta.
  double largest = 0;
  for (uint16_t i = 0; i < n; i++) largest = std::fmax(largest, std::fabs(M[i * n + i]));
  if (!(largest > 0)) return false;
  for (uint16_t j = 0; j < n; j++) {
    double d = M[j * n + j];
    for (uint16_t k = 0; k < j; k++) d -= M[j * n + k] * M[j * n + k];
    // Written as a negated comparison so that a NaN pivot fails too. With a largest diagonal entry
    // of 4, a pivot has to exceed 4e-12.
    if (!(d > 1e-12 * largest)) return false;
    M[j * n + j] = std::sqrt(d);
    // Only entries on and below the diagonal are overwritten; the upper triangle still holds M and
    // must not be read as part of L. For M = (4 2; 2 5) the first column becomes 2 and 1, the
    // second pivot is 5 - 1 = 4, and its root is 2.
    for (uint16_t i = j + 1; i < n; i++) {
      double v = M[i * n + j];
      for (uint16_t k = 0; k < j; k++) v -= M[i * n + k] * M[j * n + k];
      M[i * n + j] = v / M[j * n + j];
    }
  }
  return true;
}

// NaN marks a result as missing: the limits test for it and leave such runs out, so a failed row
// must not keep partial numbers.
void FailRow(double* row, size_t count) {
  for (size_t i = 0; i < count; i++) row[i] = NaN;
}

// The shares u_r of one outer run (its refit `refit` of `simulated`): innerRuns data sets drawn
// from the refit and refitted from it, their quantities against the data's `estimates`.
void InnerShares(const JointSetup& setup, const JointLayout& layout, const JointRefitPlan& plan,
                 const ConditionData& simulated, const double* refit, const double* estimates,
                 uint32_t innerRuns, int32_t seed, double* shares, double* censored) {
  const size_t count = layout.Count();
  const std::vector<std::vector<double>> psi = JointPsi(setup, simulated, refit);
  // The plan made for the data's estimate is moved to this run's refit, once for all inner runs,
  // since they are all drawn from that refit.
  const JointRefitPlan start = RestartAt(setup, plan, refit);
  std::vector<DataSet> sets(simulated.size());
  ConditionData inner;
  for (size_t c = 0; c < simulated.size(); c++) {
    // The inner draws overwrite the counts, so they go into duplicates; `simulated` keeps the
    // outer run's counts, from which the numbers of trials are read.
    DuplicateDataSet(&sets[c], simulated[c]);
    inner.push_back(&sets[c]);
  }
  RandomGenerator random(seed);
  std::vector<double> below(count, 0.0), equal(count, 0.0), row(count), theta(setup.map.nTheta);
  uint32_t refitted = 0;
  for (uint32_t k = 0; k < innerRuns; k++) {
    for (size_t c = 0; c < sets.size(); c++)
      for (uint16_t b = 0; b < sets[c].nPoints; b++) {
        // Rounds the block's total to a whole number of trials, for example 19.6 to 20.
        const double trials = std::floor(simulated[c]->nRight[b] + simulated[c]->nWrong[b] + 0.5);
        random.DrawTrials(psi[c][b], trials, &sets[c].nRight[b], &sets[c].nWrong[b]);
      }
    // The draws are complete before the refit is tried, so a failure does not shift the random
    // numbers of later inner runs. A failed refit enters neither the tallies nor the divisor.
    if (RefitJoint(setup, start, inner, theta.data()) != 0) continue;
    refitted++;
    JointQuantities(setup, layout, theta.data(), row.data());
    for (size_t q = 0; q < count; q++) {
      below[q] += row[q] < estimates[q];
      equal[q] += row[q] == estimates[q];
    }
  }
  for (DataSet& d : sets) DisposeDataSet(&d);
  // At least half of the inner refits must have worked: of 25 runs, 13 are enough (26 >= 25) and
  // 12 are not.
  const bool enough = 2 * refitted >= innerRuns;
  const double n = refitted;
  for (size_t q = 0; q < count; q++) {
    // With n = 99, 60 estimates below and 2 equal, the share is (60 + 1 + 0.5) / 100 = 0.615. The
    // added halves keep it between 0.5 / (n + 1) and (n + 0.5) / (n + 1), so it does not reach 0
    // or 1.
    shares[q] = enough ? (below[q] + 0.5 * equal[q] + 0.5) / (n + 1) : NaN;
    // Censored means that every inner estimate lies strictly below the data's or every one
    // strictly above it. If all of them tie with it, neither test holds and the share of one half
    // counts as observed.
    censored[q] = enough ? (below[q] == n || below[q] + equal[q] == 0) : NaN;
  }
}

// One run's bootstrap-t values: each quantity's deviation from the data's estimate rescaled by
// sqrt(v_data / v_run), the variances at the data's fit and at the run's refit. A quantity of
// no variance at either (a fixed parameter) keeps the run's value, as a single job's, whose
// fixed parameters have unit variance.
void BootstrapTValues(const JointSetup& setup, const JointLayout& layout,
                      const ConditionData& simulated, const double* refit,
                      const double* estimates, const double* row, const double* dataVariances,
                      double* t) {
  const size_t count = layout.Count();
  std::vector<double> variances(count);
  // On failure t is left untouched, so the caller must have filled it with NaN beforehand;
  // RunJointBootstrap counts such runs as singular.
  if (!JointVariances(setup, layout, simulated, refit, variances.data())) return;
  for (size_t q = 0; q < count; q++) {
    // If the information at the data's fit was singular, dataVariances holds NaN, which passes
    // through the ratio and makes every value of the run NaN.
    const double ratio = dataVariances[q] == 0 && variances[q] == 0
                             ? 1.0
                             : dataVariances[q] / variances[q];
    // With an estimate of 2, a run's value of 2.5 and variances of 0.04 (data) and 0.16 (run), the
    // factor is sqrt(0.25) = 0.5 and t is 2.25.
    t[q] = estimates[q] + (row[q] - estimates[q]) * std::sqrt(ratio);
  }
}

// Each condition's blocks sorted by x, and where each one stood.
struct SortedConditions {
  std::vector<DataSet> sets;
  // Points into `sets`, which gets its full size in the constructor's initializer; resizing it
  // later would leave these pointers dangling.
  ConditionData view;
  std::vector<std::vector<double>> order;

  explicit SortedConditions(const ConditionData& data) : sets(data.size()), order(data.size()) {
    for (size_t c = 0; c < data.size(); c++) {
      const DataSet* d = data[c];
      std::vector<uint16_t> index(d->nPoints);
      for (uint16_t b = 0; b < d->nPoints; b++) index[b] = b;
      // The stable sort keeps blocks with the same x in the order in which the data gave them, so
      // the result is fully determined by the input.
      std::stable_sort(index.begin(), index.end(),
                       [d](uint16_t a, uint16_t b) { return d->x[a] < d->x[b]; });
      AllocateDataSet(&sets[c], d->nPoints);
      for (uint16_t b = 0; b < d->nPoints; b++) {
        sets[c].x[b] = d->x[index[b]];
        sets[c].nRight[b] = d->nRight[index[b]];
        sets[c].nWrong[b] = d->nWrong[index[b]];
        // Records the original position of each sorted block: for x = 3, 1, 2 the order is 1, 2,
        // 0. JointFitStatistics uses it to let r_kd follow the data's order although the blocks
        // are sorted.
        order[c].push_back(index[b]);
      }
      view.push_back(&sets[c]);
    }
  }
  ~SortedConditions() {
    for (DataSet& d : sets) DisposeDataSet(&d);
  }
  // A copy would dispose of the same data sets a second time, and its view would still point into
  // the original.
  SortedConditions(const SortedConditions&) = delete;
  SortedConditions& operator=(const SortedConditions&) = delete;
};

// Quantity q's bootstrap-t limits: 2 est - Q(1 - p) of its values that are numbers.
void BootstrapTLimits(const JointBootstrap& bootstrap, size_t q, double est,
                      const std::vector<double>& conf, std::vector<double>* tlims) {
  // NaN has to be dropped before sorting, because it breaks the ordering that std::sort requires.
  std::vector<double> sorted;
  for (uint32_t r = 0; r < bootstrap.runs; r++) {
    const double v = bootstrap.tvalues[r * bootstrap.count + q];
    if (!std::isnan(v)) sorted.push_back(v);
  }
  std::sort(sorted.begin(), sorted.end());
  // The quantile is taken from the opposite tail and reflected about the estimate. At level 0.025,
  // with an estimate of 2 and Q(0.975) = 2.6, the limit is 4 - 2.6 = 1.4.
  for (size_t l = 0; l < conf.size(); l++)
    (*tlims)[l * bootstrap.count + q] =
        std::isnan(est) ? NaN
                        : 2 * est - Quantile(1 - conf[l], sorted.data(),
                                             static_cast<uint32_t>(sorted.size()));
}

}  // namespace

void JointQuantities(const JointSetup& setup, const JointLayout& layout, const double* theta,
                     double* row) {
  const ParameterMap& map = setup.map;
  for (uint16_t j = 0; j < map.nTheta; j++) row[j] = theta[j];
  for (uint16_t c = 0; c < map.conditions; c++) {
    // The parameters are written straight into their places in the row and read back from there
    // for the thresholds and slopes, so Apply has to come first. The row needs room for
    // layout.Count() values.
    double* p = &row[layout.Param(c, 0)];
    map.Apply(theta, c, p);
    for (size_t i = 0; i < layout.cuts.size(); i++)
      ThresholdAndSlope(setup.models[c].shape, p, layout.cuts[i], &row[layout.Threshold(c, i)],
                        &row[layout.Slope(c, i)], VALUE, setup.models[c].logSlopes);
  }
}

bool JointVariances(const JointSetup& setup, const JointLayout& layout, const ConditionData& data,
                    const double* theta, double* variances) {
  const uint16_t n = setup.map.nTheta;
  const size_t count = layout.Count();
  // Holds the information matrix first and its Cholesky factor after CholeskyFactor has worked in
  // place.
  std::vector<double> factor(n * n);
  JointContext context = MakeJointContext(setup, data);
  if (!JointInformation(context, theta, factor.data()) || !CholeskyFactor(n, factor)) {
    FailRow(variances, count);
    return false;
  }
  // g' I^-1 g = |L^-1 g|^2 with I = L L'.
  const std::vector<double> gradients = QuantityGradients(setup, layout, theta);
  // Forward substitution solves L y = g from the top. Each y[i] uses only the entries already
  // computed for the same quantity, so one buffer serves all quantities. A gradient of zeros gives
  // a variance of exactly 0, which BootstrapTValues tests for.
  std::vector<double> y(n);
  for (size_t q = 0; q < count; q++) {
    const double* g = &gradients[q * n];
    double sum = 0;
    for (uint16_t i = 0; i < n; i++) {
      double v = g[i];
      for (uint16_t k = 0; k < i; k++) v -= factor[i * n + k] * y[k];
      y[i] = v / factor[i * n + i];
      sum += y[i] * y[i];
    }
    variances[q] = sum;
  }
  return true;
}

FitStatistics JointFitStatistics(const JointSetup& setup, const ConditionData& data,
                                 const double* theta, std::vector<FitStatistics>* perCondition,
                                 const std::vector<std::vector<double>>* order) {
  const std::vector<std::vector<double>> psi = JointPsi(setup, data, theta);
  // The joined data set is indexed with 16 bits, so the cells of all conditions together must not
  // exceed 65535.
  uint32_t cells = 0;
  for (const DataSet* d : data) cells += d->nPoints;
  DataSet all{};
  AllocateDataSet(&all, static_cast<uint16_t>(cells));
  std::vector<double> allPsi, allOrder;
  uint16_t i = 0;
  if (perCondition != nullptr) perCondition->assign(data.size(), FitStatistics{});
  for (size_t c = 0; c < data.size(); c++) {
    const DataSet* d = data[c];
    const double* positions = order != nullptr ? (*order)[c].data() : nullptr;
    // Shifts each condition's positions past the cells of the conditions before it: after a first
    // condition of 5 blocks, position 2 in the second becomes 7.
    const double offset = i;
    for (uint16_t b = 0; b < d->nPoints; b++, i++) {
      all.x[i] = d->x[b];
      all.nRight[i] = d->nRight[b];
      all.nWrong[i] = d->nWrong[b];
      allPsi.push_back(psi[c][b]);
      allOrder.push_back(offset + (positions != nullptr ? positions[b] : b));
    }
    if (perCondition != nullptr) {
      FitStatistics& s = (*perCondition)[c];
      DoStats(psi[c].data(), d, positions, &s.deviance, &s.rpd, &s.rkd, nullptr, nullptr);
    }
  }
  FitStatistics s;
  // The two correlations over all cells cannot be put together from the conditions' own values, so
  // the statistics are computed afresh on the joined cells.
  DoStats(allPsi.data(), &all, allOrder.data(), &s.deviance, &s.rpd, &s.rkd, nullptr, nullptr);
  DisposeDataSet(&all);
  return s;
}

JointBootstrap RunJointBootstrap(const JointSetup& setup, const JointLayout& layout,
                                 const ConditionData& unsorted, const double* theta,
                                 uint32_t runs, int32_t seed, unsigned threads,
                                 uint32_t innerRuns, bool bootstrapT) {
  // Everything below works on the sorted copy, including the plan and the simulated sets. It must
  // live until the simulation ends, because the run body reads both its view and its order.
  const SortedConditions sorted(unsorted);
  const ConditionData& data = sorted.view;
  const uint16_t n = setup.map.nTheta, conditions = setup.map.conditions;
  JointBootstrap out;
  out.runs = runs;
  out.count = layout.Count();
  // Every per-run result starts as NaN, so a run that returns early needs no further cleaning up
  // to count as missing.
  out.quantities.assign(runs * out.count, NaN);
  out.all.assign(runs, FitStatistics{NaN, NaN, NaN});
  out.each.assign(runs * conditions, FitStatistics{NaN, NaN, NaN});
  out.scores.assign(runs * n, NaN);
  // Flags are char rather than bool because std::vector<bool> packs several into one byte, and
  // runs on different threads could then disturb each other's flags.
  std::vector<char> failed(runs, 0), unconverged(runs, 0);
  const JointRefitPlan plan = PlanJointRefits(setup, data, theta);
  std::vector<double> estimates(out.count);
  JointQuantities(setup, layout, theta, estimates.data());
  if (innerRuns > 0) {
    out.shares.assign(runs * out.count, NaN);
    out.censored.assign(runs * out.count, NaN);
  }
  std::vector<double> dataVariances(out.count);
  if (bootstrapT) {
    out.tvalues.assign(runs * out.count, NaN);
    JointVariances(setup, layout, data, theta, dataVariances.data());
  }

  SimulateConditions(data, JointPsi(setup, data, theta), runs, seed, threads,
                     [&](uint32_t run, const ConditionData& simulated) {
    // Runs are numbered from 1 and rows from 0. Each run writes only to its own entries, which is
    // what allows several threads to share `out` without a lock.
    const size_t r = run - 1;
    JointContext context = MakeJointContext(setup, simulated);
    double* score = &out.scores[r * n];
    // The sign is turned because the scores are gradients of the log posterior, while
    // JointGradient works on the cost that the fit minimises. They are taken at the data's theta,
    // not at the run's refit, and so come before it.
    if (JointGradient(context, theta, score))
      for (uint16_t j = 0; j < n; j++) score[j] = -score[j];
    std::vector<double> refit(n);
    double* row = &out.quantities[r * out.count];
    bool converged = false;
    if (RefitJoint(setup, plan, simulated, refit.data(), &converged) != 0) {
      failed[r] = 1;
      FailRow(row, out.count);
      return;
    }
    unconverged[r] = !converged;
    JointQuantities(setup, layout, refit.data(), row);
    if (bootstrapT)
      BootstrapTValues(setup, layout, simulated, refit.data(), estimates.data(), row,
                       dataVariances.data(), &out.tvalues[r * out.count]);
    // The inner seed depends only on the job's seed and the run number, so the shares do not
    // change with the number of threads or the order in which runs finish.
    if (innerRuns > 0)
      InnerShares(setup, layout, plan, simulated, refit.data(), estimates.data(), innerRuns,
                  InnerSeed(seed, run), &out.shares[r * out.count], &out.censored[r * out.count]);
    std::vector<FitStatistics> each;
    out.all[r] = JointFitStatistics(setup, simulated, refit.data(), &each, &sorted.order);
    std::copy(each.begin(), each.end(), out.each.begin() + r * conditions);
  });
  out.failed = static_cast<uint32_t>(std::count(failed.begin(), failed.end(), 1));
  out.unconverged = static_cast<uint32_t>(std::count(unconverged.begin(), unconverged.end(), 1));
  // Checking the first quantity is enough, because a singular information makes the bootstrap-t
  // values of the whole row NaN. Failed refits are left out, as they are already counted in
  // `failed`.
  for (uint32_t r = 0; bootstrapT && r < runs; r++)
    out.singular += !failed[r] && std::isnan(out.tvalues[r * out.count]);
  return out;
}

JointLimits JointBootstrapLimits(const JointSetup& setup, const JointLayout& layout,
                                 const ConditionData& data, const double* theta,
                                 const JointBootstrap& bootstrap, const std::vector<double>& conf) {
  const uint16_t n = setup.map.nTheta;
  const size_t count = layout.Count(), levels = conf.size();
  JointLimits limits;
  limits.quant.assign(levels * count, NaN);
  limits.lims.assign(levels * count, NaN);
  limits.bc.assign(count, NaN);
  limits.acc.assign(count, NaN);
  // Which optional limits are produced follows from what the bootstrap filled in: shares bring
  // calibrated limits, t values bring bootstrap-t limits. Without them the matching vectors stay
  // empty.
  const bool calibrated = !bootstrap.shares.empty();
  if (calibrated) {
    limits.clims.assign(levels * count, NaN);
    limits.clevels.assign(levels * count, NaN);
    limits.censored.assign(count, 0.0);
  }
  const bool studentized = !bootstrap.tvalues.empty();
  if (studentized) limits.tlims.assign(levels * count, NaN);
  std::vector<double> estimates(count);
  JointQuantities(setup, layout, theta, estimates.data());
  const std::vector<double> gradients = QuantityGradients(setup, layout, theta);
  std::vector<double> information(n * n);
  JointContext context = MakeJointContext(setup, data);
  const bool informed = JointInformation(context, theta, information.data());

  std::vector<double> sorted, direction(n), shares;
  for (size_t q = 0; q < count; q++) {
    sorted.clear();
    const double est = estimates[q];
    uint32_t atOrBelow = 0;
    bool varies = false;
    for (uint32_t r = 0; r < bootstrap.runs; r++) {
      const double v = bootstrap.quantities[r * count + q];
      if (std::isnan(v)) continue;
      sorted.push_back(v);
      if (v <= est) atOrBelow++;
      if (std::fabs(v - est) > est * 1e-12) varies = true;
    }
    std::sort(sorted.begin(), sorted.end());
    const uint32_t valid = static_cast<uint32_t>(sorted.size());
    // BCa: bias z0 from the share of runs at or below the estimate; acceleration from the
    // skewness of the scores projected on the least-favourable direction I^-1 dq/dtheta,
    // scaled to unit length.
    double z0 = 0, a = 0;
    // A quantity that does not vary skips the block below and keeps z0 = a = 0, for which the BCa
    // level is p itself. Without usable information the BCa limits, z0 and a stay NaN.
    bool bca = informed;
    if (varies && informed) {
      // Dividing by valid + 1 keeps the share below 1 even when every run lies at or below the
      // estimate. With 999 valid runs, 500 of them at or below it, the share is 0.5 and there is
      // no bias.
      z0 = cg_inv(static_cast<double>(atOrBelow) / (valid + 1));
      bca = SolvePositiveDefinite(n, information, 0, &gradients[q * n], direction.data());
      double norm = 0;
      for (double d : direction) norm += d * d;
      norm = std::sqrt(norm);
      double sum = 0, sum3 = 0, ss = 0;
      std::vector<double> L;
      for (uint32_t r = 0; bca && r < bootstrap.runs; r++) {
        // Scores exist for failed refits too, but they are skipped so that the acceleration rests
        // on the same runs as the sorted values.
        if (std::isnan(bootstrap.quantities[r * count + q])) continue;
        double l = 0;
        for (uint16_t j = 0; j < n; j++) l += bootstrap.scores[r * n + j] * direction[j] / norm;
        L.push_back(l);
        sum += l;
        sum3 += l * l * l;
      }
      // Example: projections -1, -1 and 2 have mean 0, a sum of cubes of 6 and a sum of squares of
      // 6. That gives a = 2 / (6 * 3^1.5), about 0.064. The common scale of the direction cancels
      // in this ratio.
      const double mean = L.empty() ? NaN : sum / static_cast<double>(L.size());
      for (double l : L) ss += (l - mean) * (l - mean);
      // a = (third moment about 0) / (6 sd^3)
      a = (sum3 / static_cast<double>(L.size())) /
          (6.0 * std::pow(ss / static_cast<double>(L.size() - 1), 1.5));
    }
    // Calibrated: the percentile at the level the outer runs' shares calibrate p to; a
    // quantity that does not vary keeps its percentile limits.
    shares.clear();
    // The count is tested first, because front() and back() must not be called on an empty vector.
    const bool calibrates = valid > 0 && sorted.front() != sorted.back();
    for (uint32_t r = 0; calibrated && r < bootstrap.runs; r++) {
      const double u = bootstrap.shares[r * count + q];
      if (!std::isnan(u)) shares.push_back(u);
      // A failed run's mark is NaN, which does not equal 1, so such runs are not counted as
      // censored.
      if (calibrates && bootstrap.censored[r * count + q] == 1) limits.censored[q]++;
    }
    std::sort(shares.begin(), shares.end());
    if (bca) {
      limits.bc[q] = z0;
      limits.acc[q] = a;
    }
    for (size_t l = 0; l < levels; l++) {
      const double p = conf[l];
      limits.quant[l * count + q] = Quantile(p, sorted.data(), valid);
      if (calibrated) {
        // The shares turn the nominal p into the level at which the outer runs' sorted values are
        // read; both the level and the limit are kept.
        const double level =
            calibrates ? ReadCalibratedLevel(p, shares.data(), static_cast<uint32_t>(shares.size()))
                       : p;
        limits.clevels[l * count + q] = level;
        limits.clims[l * count + q] = calibrates ? CalibratedLimit(level, sorted.data(), valid)
                                                 : Quantile(level, sorted.data(), valid);
      }
      if (bca) limits.lims[l * count + q] = Quantile(BcaLevel(p, z0, a), sorted.data(), valid);
    }
    if (studentized) BootstrapTLimits(bootstrap, q, est, conf, &limits.tlims);
  }
  return limits;
}

ComparisonRuns RunComparisonBootstrap(const JointSetup& lesser, const JointSetup& fuller,
                                      const ConditionData& unsorted, const double* lesserTheta,
                                      uint32_t runs, int32_t seed, unsigned threads) {
  const SortedConditions sorted(unsorted);
  const ConditionData& data = sorted.view;
  ComparisonRuns out;
  out.tlr.assign(runs, NaN);
  const JointRefitPlan plan = PlanJointRefits(lesser, data, lesserTheta);
  // The fuller model's first steps, once, from the data at the lesser's estimate.
  const uint16_t conditions = lesser.map.conditions;
  // The two models have different thetas, so an estimate passes from one to the other through the
  // four parameters of each condition, which both maps share.
  std::vector<double> params(conditions * 4u), fullerStart(fuller.map.nTheta);
  for (uint16_t c = 0; c < conditions; c++) lesser.map.Apply(lesserTheta, c, &params[c * 4u]);
  ThetaFromParams(fuller.map, params.data(), fullerStart.data());
  std::vector<double> fullerSizes(fuller.map.nTheta);
  JointContext atData = MakeJointContext(fuller, data);
  // The step sizes are found once at the data and reused in every run, while the starting point is
  // renewed from each run's lesser estimate.
  JointSimplexSizes(atData, fullerStart.data(), fullerSizes.data());

  std::vector<char> unconverged(runs, 0);
  SimulateConditions(data, JointPsi(lesser, data, lesserTheta), runs, seed, threads,
                     [&](uint32_t run, const ConditionData& simulated) {
    std::vector<double> thetaL(lesser.map.nTheta), thetaF(fuller.map.nTheta);
    std::vector<double> p(conditions * 4u);
    bool lesserReached = false, fullerReached = false;
    // Returning early leaves the run's statistic at NaN, by which the failures are counted after
    // the simulation.
    if (RefitJoint(lesser, plan, simulated, thetaL.data(), &lesserReached) != 0) return;
    for (uint16_t c = 0; c < conditions; c++) lesser.map.Apply(thetaL.data(), c, &p[c * 4u]);
    std::vector<double> start(fuller.map.nTheta);
    ThetaFromParams(fuller.map, p.data(), start.data());
    JointContext context = MakeJointContext(fuller, simulated);
    if (FitJoint(context, start.data(), fullerSizes.data(), thetaF.data(), false,
                 &fullerReached) != 0)
      return;
    // Twice the gain in log likelihood: -120.5 under the fuller model against -123.0 under the
    // lesser gives 5. Both are evaluated on the same simulated data.
    out.tlr[run - 1] = 2 * (JointLogLikelihood(fuller, simulated, thetaF.data()) -
                            JointLogLikelihood(lesser, simulated, thetaL.data()));
    // Reached only when both refits returned a result, so a run is never counted as both failed
    // and unconverged.
    unconverged[run - 1] = !(lesserReached && fullerReached);
  });
  for (double t : out.tlr) out.failed += std::isnan(t);
  out.unconverged = static_cast<uint32_t>(std::count(unconverged.begin(), unconverged.end(), 1));
  return out;
}

}  // namespace kelvora
