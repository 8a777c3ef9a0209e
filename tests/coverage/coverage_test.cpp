// The coverage check against an independent simulation, its counting, its determinism
// across threads, and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "coverage/coverage.h"
#include "coverage/experiment.h"
#include "coverage/seeds.h"
#include "coverage/tally.h"
#include "host/embedded/embedded.h"
#include "jobs/run_job.h"

namespace kelvora::coverage {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 2AFC Weibull design: six levels of 50 trials; the truth alpha 3, beta 3, lambda 0.01.
const double kLevels[6] = {1.5, 2, 2.5, 3, 3.5, 4.5};
// Both the check and IndependentCoverage start from these options, so the two coverages are
// measured under the same fit. The single cut gives one threshold, and the two levels give one
// interval with a nominal coverage of 0.841 - 0.159 = 0.682.
const char kFitOptions[] =
    "#shape Weibull\n#n_intervals 2\n#runs 99\n#sens 0\n#cuts 0.5\n#conf 0.159 0.841\n";

std::string DesignJob(const std::string& extra) {
  // The extra settings must come before #data, because the rows appended below belong to that
  // block. They also follow the defaults, so a test can override one of them by naming it again,
  // as "#runs 0" does.
  std::string job = kFitOptions + extra + "#data\n";
  for (double x : kLevels) job += std::to_string(x) + " 25 25\n";
  return job;
}

class CoverageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    embedded::setConsoleSink(nullptr);
    embedded::setWarningSink(nullptr);
  }
};

// A NaN cut asks for a row that has no cut, such as a parameter's. It needs its own branch because
// NaN compares unequal even to itself. The pointer returned points into r, so the report must
// outlive it; null means no such row.
const IntervalRow* FindRow(const CoverageReport& r, const std::string& quantity, double cut,
                           Kind kind) {
  for (const IntervalRow& row : r.intervals)
    if (row.quantity == quantity && row.kind == kind &&
        (std::isnan(cut) ? std::isnan(row.cut) : row.cut == cut))
      return &row;
  return nullptr;
}

// Percentile coverage of the threshold at F = 0.5 computed here from scratch: binomial
// data drawn with the standard library from the true Weibull, each data set fitted and
// bootstrapped by a plain job, the 15.9% and 84.1% limits compared with the true threshold.
double IndependentCoverage(int experiments) {
  const double alpha = 3, beta = 3, gamma = 0.5, lambda = 0.01;
  // Solves 1 - exp(-(x / alpha)^beta) = 0.5 for x, which gives 3 * 0.885 = 2.655.
  const double truth = alpha * std::pow(std::log(2.0), 1 / beta);
  std::mt19937_64 random(4242);
  int covered = 0, used = 0;
  for (int e = 0; e < experiments; e++) {
    jobs::JobInput input;
    // Each data set gets its own bootstrap seed, 1000 + e, so the fits don't share one random
    // sequence while the whole run stays repeatable.
    input.prefs = std::string(kFitOptions) + "#matrix_format XRN\n#random_seed " +
                  std::to_string(1000 + e) + "\n#write_th_quant tq\n";
    input.rows = 6;
    // The matrix is stored column by column: levels in elements 0 to 5, correct counts in 6 to 11,
    // trials in 12 to 17. This order has to agree with the XRN format named in the options.
    input.data.resize(18);
    for (int i = 0; i < 6; i++) {
      const double x = kLevels[i];
      // The chance of a correct answer runs from the guess rate gamma up to 1 - lambda. At x = 3
      // the Weibull part is 1 - exp(-1) = 0.632, so psi = 0.5 + 0.49 * 0.632 = 0.810.
      const double psi = gamma + (1 - gamma - lambda) * (1 - std::exp(-std::pow(x / alpha, beta)));
      std::binomial_distribution<int> correct(50, psi);
      input.data[i] = x;
      input.data[6 + i] = correct(random);
      input.data[12 + i] = 50;
    }
    const jobs::JobOutcome out = jobs::RunJob(input);
    // A failed fit leaves both counts alone, as the check also keeps failures out of its
    // denominator. A NaN limit is different: it fails both comparisons below, so the data set
    // counts as used but not covered.
    if (!out.ok) continue;
    for (const jobs::NamedArray& a : out.results)
      if (a.name == "tq" && a.data.size() == 2) {
        used++;
        if (a.data[0] <= truth && truth <= a.data[1]) covered++;
      }
  }
  return static_cast<double>(covered) / used;
}

TEST_F(CoverageTest, AgreesWithAnIndependentSimulation) {
  const int n = 200;
  CoverageOptions options;
  options.experiments = n;
  options.threads = 4;
  CoverageReport report;
  std::string error;
  jobs::JobInput job;
  job.prefs = DesignJob("#gen_params 3 3 0.5 0.01\n#random_seed 77\n");
  ASSERT_TRUE(RunCoverage(job, options, &report, &error)) << error;
  const IntervalRow* row = FindRow(report, "threshold", 0.5, Kind::kPercentile);
  ASSERT_NE(row, nullptr);
  const double independent = IndependentCoverage(n);
  // Two estimates of one probability from 200 experiments each.
  const double p = (row->coverage + independent) / 2;
  // The difference of two independent proportions has twice the variance of one. With p = 0.68 and
  // n = 200 this is about 0.047, so the two coverages may differ by about 0.14.
  const double se = std::sqrt(2 * p * (1 - p) / n);
  EXPECT_NEAR(row->coverage, independent, 3 * se)
      << "check " << row->coverage << ", independent " << independent;
  // Each interval holds the truth, misses it on one side or the other, or has a NaN limit, so the
  // four shares must add up to one.
  EXPECT_NEAR(row->coverage + row->below + row->above + row->nan, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(row->coverageSe, std::sqrt(row->coverage * (1 - row->coverage) / n));

  // Estimates are measured against the truth: the threshold's is 3 ln(2)^(1/3).
  bool found = false;
  for (const EstimateRow& e : report.estimates)
    if (e.quantity == "threshold") {
      found = true;
      EXPECT_NEAR(e.truth, 3 * std::cbrt(std::log(2.0)), 1e-12);
      EXPECT_NEAR(e.bias, e.mean - e.truth, 1e-12);
      // The squared rmse is the squared bias plus the variance of the estimates, so the bias is
      // strictly smaller as soon as the estimates vary.
      EXPECT_LT(std::fabs(e.bias), e.rmse);
    }
  EXPECT_TRUE(found);
}

// Compares with != and no tolerance, since the thread count must not change a single bit. Rows are
// matched by position, so a different row order also counts as a difference.
bool SameReport(const CoverageReport& a, const CoverageReport& b) {
  if (a.failed != b.failed || a.intervals.size() != b.intervals.size() ||
      a.estimates.size() != b.estimates.size())
    return false;
  for (size_t i = 0; i < a.intervals.size(); i++)
    if (a.intervals[i].coverage != b.intervals[i].coverage ||
        a.intervals[i].below != b.intervals[i].below ||
        a.intervals[i].above != b.intervals[i].above || a.intervals[i].nan != b.intervals[i].nan)
      return false;
  for (size_t i = 0; i < a.estimates.size(); i++)
    if (a.estimates[i].mean != b.estimates[i].mean || a.estimates[i].rmse != b.estimates[i].rmse)
      return false;
  return true;
}

TEST_F(CoverageTest, SameBitsForEveryThreadCountAndFailuresCounted) {
  // A shallow truth: some simulated data sets cannot be fitted at all.
  jobs::JobInput job;
  // With beta 0.3 the true curve is almost flat over the six levels, rising only from about 0.78
  // at 1.5 to 0.84 at 4.5, which leaves some samples with no slope to fit.
  job.prefs = DesignJob("#gen_params 3 0.3 0.5 0\n#random_seed 11\n#runs 19\n");
  CoverageOptions options;
  options.experiments = 40;
  CoverageReport one, many;
  std::string error;
  ASSERT_TRUE(RunCoverage(job, options, &one, &error)) << error;
  options.threads = 3;
  ASSERT_TRUE(RunCoverage(job, options, &many, &error)) << error;
  EXPECT_TRUE(SameReport(one, many));

  EXPECT_GT(one.failed, 0u);
  uint32_t listed = 0;
  for (const Failure& f : one.failures) {
    EXPECT_FALSE(f.message.empty());
    listed += f.count;
  }
  EXPECT_EQ(listed, one.failed);
  ASSERT_FALSE(one.intervals.empty());
  EXPECT_EQ(one.intervals[0].experiments, 40 - one.failed);
}

// The percentile rule written out afresh: position (m + 1) p - 1 among the m sorted numbers.
double Percentile(std::vector<double> v, double p) {
  // NaNs go first: they would break the ordering std::sort relies on, and m counts only the
  // numbers that remain.
  std::erase_if(v, [](double x) { return std::isnan(x); });
  std::sort(v.begin(), v.end());
  // For 99 numbers and p = 0.841 the zero-based position is 100 * 0.841 - 1 = 83.1. Then k is 84,
  // and the result is 0.9 * v[83] + 0.1 * v[84].
  const double x = (v.size() + 1.0) * p - 1.0;
  // Positions outside the sorted numbers have no quantile and are not clamped to the extremes. An
  // empty list ends here too, since x = p - 1 is negative for p below 1.
  if (x < 0 || x > v.size() - 1.0) return kNaN;
  const size_t k = static_cast<size_t>(std::ceil(x));
  return k == 0 ? v[0] : (k - x) * v[k - 1] + (1 - (k - x)) * v[k];
}

const jobs::NamedArray* Result(const jobs::JobOutcome& out, const std::string& name) {
  for (const jobs::NamedArray& a : out.results)
    if (a.name == name) return &a;
  return nullptr;
}

// One experiment's bootstrap-t limits of the threshold against its fit run again by hand:
// the studentized quantiles reflected about the estimate, 2 est - Q(1 - p) of the rescaled
// simulations t1.
TEST_F(CoverageTest, BootstrapTLimitsReflectTheRescaledSimulations) {
  jobs::JobInput job;
  job.prefs = DesignJob("#gen_params 3 3 0.5 0.01\n#random_seed 5\n#do_bootstrap_t true\n");
  JobDesign design;
  Truth truth;
  ExperimentPlan plan;
  std::string error;
  // The three steps must run in this order, as the truth is found from the design and the plan is
  // built from both.
  ASSERT_TRUE(ReadDesign(job, &design, &error)) << error;
  ASSERT_TRUE(FindTruth(job, design, &truth, &error)) << error;
  ASSERT_TRUE(MakePlan(job, design, truth, &plan, &error)) << error;
  const std::atomic<bool> stop{false};
  const ExperimentResult result = RunExperiment(plan, 3, &stop);
  ASSERT_TRUE(result.ok) << result.error;

  // Replays experiment 3 as two plain jobs, first the simulation and then the fit. Both the
  // experiment number and the stream must match those used by RunExperiment, or the sample and the
  // bootstrap would differ from the ones being checked.
  jobs::JobInput simulate = job;
  simulate.prefs = plan.simulateText + "#RANDOM_SEED " +
                   std::to_string(ExperimentSeed(design.seed, 3, Stream::kData)) + "\n";
  const jobs::JobOutcome simulated = jobs::RunJob(simulate);
  const jobs::NamedArray* sample = Result(simulated, "KVC_SAMPLE");
  ASSERT_NE(sample, nullptr) << simulated.error;
  jobs::JobInput fit;
  fit.prefs = plan.fitText + "#RANDOM_SEED " +
              std::to_string(ExperimentSeed(design.seed, 3, Stream::kBootstrap)) +
              "\n#WRITE_TH_T1 KVC_TH_T1\n";
  fit.data = sample->data;
  fit.rows = sample->rows;
  const jobs::JobOutcome fitted = jobs::RunJob(fit);
  const jobs::NamedArray* est = Result(fitted, "KVC_TH_EST");
  const jobs::NamedArray* t1 = Result(fitted, "KVC_TH_T1");
  ASSERT_TRUE(est != nullptr && t1 != nullptr) << fitted.error;
  ASSERT_EQ(t1->rows, 99u);

  const size_t threshold = 4;  // after the four parameters: the one cut
  // Limits are laid out by quantity and then by level, two per quantity. The reflection swaps the
  // tails: the lower limit, at 0.159, comes from the 0.841 quantile of t1.
  for (size_t l = 0; l < 2; l++) {
    const double expected = 2 * est->data[0] - Percentile(t1->data, 1 - design.conf[l]);
    EXPECT_NEAR(result.limits[static_cast<int>(Kind::kBootstrapT)][threshold * 2 + l], expected,
                1e-12);
  }
  EXPECT_EQ(result.estimates[threshold], est->data[0]);
}

TEST(CoverageTally, CountsEachSideOfTheTruth) {
  JobDesign design;
  design.runs = 99;
  design.free[0] = true;  // alpha only
  design.conf = {0.1, 0.9};
  Truth truth;
  truth.values = {1.0, 2.0, 0.5, 0.0};
  auto experiment = [](double lower, double upper) {
    ExperimentResult r;
    r.ok = true;
    r.estimates = {1.1, 2, 0.5, 0};
    // Eight slots are four parameters times two levels. All start as NaN, and only alpha's
    // percentile pair is filled in, so every other kind reports NaN.
    for (auto& l : r.limits) l.assign(8, kNaN);
    r.limits[0][0] = lower;
    r.limits[0][1] = upper;
    return r;
  };
  // Against the truth of 1.0 these are, in turn, an interval around it, one whose lower limit
  // equals it, one wholly above it, one wholly below it, and one with a NaN limit.
  std::vector<ExperimentResult> results{experiment(0.5, 1.5), experiment(1.0, 1.2),
                                        experiment(1.2, 2.0), experiment(0.0, 0.9),
                                        experiment(kNaN, 2.0)};
  results.push_back(ExperimentResult{false, "bad fit", {}, {}});
  results.push_back(ExperimentResult{false, "bad fit", {}, {}});
  CoverageReport report;
  Tallies tallies(design, truth);
  for (const ExperimentResult& r : results) tallies.Add(r);
  tallies.Report(&report);

  EXPECT_EQ(report.failed, 2u);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].count, 2u);
  const IntervalRow* row = FindRow(report, "alpha", kNaN, Kind::kPercentile);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->experiments, 5u);
  EXPECT_DOUBLE_EQ(row->coverage, 0.4);  // a limit equal to the truth holds it
  EXPECT_DOUBLE_EQ(row->below, 0.2);
  EXPECT_DOUBLE_EQ(row->above, 0.2);
  EXPECT_DOUBLE_EQ(row->nan, 0.2);
  // The bca limits of this fixture are all NaN.
  EXPECT_DOUBLE_EQ(FindRow(report, "alpha", kNaN, Kind::kBCa)->nan, 1.0);
  ASSERT_EQ(report.estimates.size(), 1u);
  EXPECT_NEAR(report.estimates[0].bias, 0.1, 1e-12);
  EXPECT_NEAR(report.estimates[0].rmse, 0.1, 1e-12);
}

TEST(CoverageTally, PairsLevelsSymmetricAboutOneHalf) {
  using Pairs = std::vector<std::pair<size_t, size_t>>;
  // Pairs hold indices into conf whose levels add up to 1. A level of 0.5 is not paired with
  // itself, and 0.1 with 0.8 stays unpaired because the sum is 0.9.
  const struct {
    std::vector<double> conf;
    Pairs pairs;
  } cases[] = {
      {{0.023, 0.159, 0.841, 0.977}, {{0, 3}, {1, 2}}},
      {{0.05, 0.5, 0.95}, {{0, 2}}},
      {{0.1, 0.8}, {}},
      {{0.025, 0.1, 0.975}, {{0, 2}}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SymmetricPairs(c.conf), c.pairs);
}

TEST_F(CoverageTest, RefusesJobsWithoutATruthItCanUse) {
  const struct {
    std::string job;
    std::string message;
  } cases[] = {
      {DesignJob("#gen_values 0.6 0.6 0.7 0.8 0.9 0.95\n"), "not as #gen_values"},
      {DesignJob("#runs 0\n"), "needs a job with simulations (#runs)"},
      {DesignJob("#compute_params false\n"), "(#compute_params is false)"},
      {DesignJob("#gen_shape logistic\n#gen_params 3 1 0.5 0.01\n"), "#gen_shape differs"},
      {DesignJob("#shape nonsense\n"), "nonsense"},
  };
  for (const auto& c : cases) {
    jobs::JobInput job;
    job.prefs = c.job;
    CoverageOptions options;
    options.experiments = 2;
    CoverageReport report;
    std::string error;
    EXPECT_FALSE(RunCoverage(job, options, &report, &error)) << c.job;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST_F(CoverageTest, KeepGoingStopsAHundredMillionExperimentsThatNeedNoMemoryUpFront) {
  jobs::JobInput job;
  job.prefs = DesignJob("#runs 9\n");
  CoverageOptions options;
  options.experiments = 100000000;
  options.threads = 2;
  std::atomic<uint32_t> counted{0};
  options.progress = [&](uint32_t done, uint32_t total) {
    EXPECT_EQ(total, options.experiments);
    counted = done;
  };
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  options.keepGoing = [&] {
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
    // Asks for a stop once five experiments have been reported. Others may finish before the stop
    // takes effect, so the final count is checked as at least five.
    return counted < 5;
  };
  CoverageReport report;
  std::string error;
  EXPECT_FALSE(RunCoverage(job, options, &report, &error));
  EXPECT_EQ(error, "the coverage check was stopped");
  EXPECT_GE(counted.load(), 5u);
  EXPECT_FALSE(elsewhere);
}

}  // namespace
}  // namespace kelvora::coverage
