// The grid posterior of joint fits: conditions that share nothing against each condition's own
// grid posterior, a shared slope against a brute-force grid written here, and the same bits
// on every thread count.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "joint_support.h"
#include "study/output.h"
#include "study/summary.h"
#include "study/tidy.h"

namespace kelvora::study::testing {
namespace {

const char* const kPostColumns[] = {"post_mean", "post_median", "post_0.023", "post_0.159",
                                    "post_0.841", "post_0.977"};

Options PosteriorOptions(const std::string& prefs) {
  Options o;
  o.x = "x";
  o.correct = "k";
  o.trials = "n";
  o.prefs = "#shape logistic\n#runs 0\n#posterior grid\n" + prefs;
  return o;
}

// Every post_ column of two tables within `share` of each row's 95.4% credible interval's
// width; with `modes`, the mode within 5 times that (the joint grid reads it from a
// histogram; a single fit's threshold or slope has the value at its highest node instead).
void ExpectSamePosterior(const Table& a, const Table& b, double share, bool modes) {
  ASSERT_EQ(a.rows(), b.rows());
  for (size_t i = 0; i < a.rows(); i++) {
    const double width = Number(a, "post_0.977", i) - Number(a, "post_0.023", i);
    if (!(width > 0)) continue;  // a fixed parameter
    for (const char* column : kPostColumns)
      EXPECT_NEAR(Number(b, column, i), Number(a, column, i), share * width)
          << column << ", row " << i;
    if (modes) {
      EXPECT_NEAR(Number(b, "post_mode", i), Number(a, "post_mode", i), 5 * share * width)
          << "post_mode, row " << i;
    }
  }
}

// With nothing shared the posterior is the product of the conditions' own, and each
// condition's marginals are those of its own fit's grid posterior, lapse rate free.
TEST(JointPosterior, ConditionsThatShareNothingHaveTheirOwnFitsPosterior) {
  const std::string table = TwoAfcTable(1, {"a", "b"}, 0.7, 40, 21);
  Options separate = PosteriorOptions("#fix_lambda 0\n");
  separate.by = {"unit", "condition"};
  Options joint = PosteriorOptions("#fix_lambda 0\n");
  joint.by = {"unit"};
  joint.conditions = {"condition"};
  const StudyResult own = RunOnText(table, separate), together = RunOnText(table, joint);
  ASSERT_TRUE(own.ok) << own.error;
  ASSERT_TRUE(together.ok) << together.error;
  ASSERT_FALSE(own.AnyGroupFailed() || together.AnyGroupFailed()) << together.groups[0].error;
  ASSERT_NE(together.params.Find("post_0.977"), nullptr);
  ExpectSamePosterior(own.params, together.params, 1e-3, true);
  ExpectSamePosterior(own.thresholds, together.thresholds, 1e-3, false);
  ExpectSamePosterior(own.slopes, together.slopes, 1e-3, false);
}

// Two conditions with their own thresholds and one slope (lapse rate fixed at 0, flat priors
// on alpha and log beta within the grid's documented ranges), against the posterior on a fine
// regular grid over (alpha_a, alpha_b, log beta) with the likelihood written out here.
TEST(JointPosterior, ASharedSlopeAgreesWithABruteForceGrid) {
  const std::string table = TwoAfcTable(1, {"a", "b"}, 0.6, 100, 22);
  Options options = PosteriorOptions("#fix_lambda 0\n");
  options.by = {"unit"};
  options.conditions = {"condition"};
  options.model = "beta=shared";
  const StudyResult r = RunOnText(table, options);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_FALSE(r.AnyGroupFailed()) << r.groups[0].error;

  // The blocks of each condition, read back from the table.
  struct Block {
    double x, k, n;
  };
  std::vector<Block> blocks[2];
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    std::string unit, condition;
    double contrast, x, k, n;
    fields >> unit >> condition >> contrast >> x >> k >> n;
    blocks[condition == "b"].push_back({x, k, n});
  }
  // The flat priors' ranges: alpha within the levels widened by their width (4) either side,
  // beta where F's rise from 0.1 to 0.9 (2 beta log 9) spans 3 widths down to a twentieth of
  // the levels' spacing (1).
  const double betaLow = 0.05 / (2 * std::log(9.0)), betaHigh = 12 / (2 * std::log(9.0));
  auto logLik = [&](int c, double alpha, double beta) {
    if (alpha < -6 || alpha > 6 || beta < betaLow || beta > betaHigh) return -HUGE_VAL;
    double sum = 0;
    for (const Block& b : blocks[c]) {
      const double psi = 0.5 + 0.5 / (1 + std::exp((alpha - b.x) / beta));
      sum += b.k * std::log(psi) + (b.n - b.k) * std::log(1 - psi);
    }
    return sum;
  };
  const double est[3] = {Number(r.params, "est", 0), Number(r.params, "est", 4),
                         std::log(Number(r.params, "est", 1))};
  auto at = [&](const double* u) { return logLik(0, u[0], std::exp(u[2])) + logLik(1, u[1], std::exp(u[2])); };
  // Each axis from the fit out to where the log posterior along it has dropped by 25.
  double lo[3], hi[3];
  for (int a = 0; a < 3; a++)
    for (int side : {-1, 1}) {
      double u[3] = {est[0], est[1], est[2]};
      const double top = at(u);
      double step = 0.01;
      while (at(u) > top - 25) u[a] += side * (step *= 1.1);
      (side < 0 ? lo : hi)[a] = u[a];
    }
  constexpr int N = 161;
  std::vector<double> table0(N * N), table1(N * N), marginal[3];
  for (auto& m : marginal) m.assign(N, 0.0);
  auto node = [&](int a, int i) { return lo[a] + (hi[a] - lo[a]) * i / (N - 1); };
  for (int i = 0; i < N; i++)
    for (int k = 0; k < N; k++) {
      table0[i * N + k] = logLik(0, node(0, i), std::exp(node(2, k)));
      table1[i * N + k] = logLik(1, node(1, i), std::exp(node(2, k)));
    }
  const double top = at(est);
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++)
      for (int k = 0; k < N; k++) {
        const double w = std::exp(table0[i * N + k] + table1[j * N + k] - top);
        marginal[0][i] += w;
        marginal[1][j] += w;
        marginal[2][k] += w;
      }
  // Quantiles of each marginal: its nodes' masses spread evenly over their cells.
  auto quantile = [&](int a, double p) {
    const std::vector<double>& m = marginal[a];
    double total = 0;
    for (double v : m) total += v;
    double below = 0;
    const double h = (hi[a] - lo[a]) / (N - 1);
    for (int i = 0; i < N; i++) {
      if (below + m[i] >= p * total)
        return lo[a] + h * (i - 0.5 + (p * total - below) / m[i]);
      below += m[i];
    }
    return hi[a];
  };
  const struct {
    size_t row;
    int axis;
    bool log;
  } checks[] = {{0, 0, false}, {4, 1, false}, {1, 2, true}};
  for (const auto& check : checks) {
    SCOPED_TRACE(check.row);
    const double width = Number(r.params, "post_0.977", check.row) -
                         Number(r.params, "post_0.023", check.row);
    ASSERT_GT(width, 0);
    for (double p : {0.023, 0.159, 0.5, 0.841, 0.977}) {
      const double brute = quantile(check.axis, p);
      const std::string column = p == 0.5 ? "post_median" : LevelColumn("post", p);
      EXPECT_NEAR(Number(r.params, column, check.row), check.log ? std::exp(brute) : brute,
                  1e-3 * width)
          << column;
    }
  }
}

// A Weibull's alpha and beta must be positive: the rotated grid's nodes beyond weigh nothing
// (and are never handed to the shape), so every unit of the repository's trials has its
// posterior.
TEST(JointPosterior, WeibullNodesOutsideTheShapesRangeWeighNothing) {
  Options options;
  options.x = "level";
  options.correct = "response";
  options.by = {"subject"};
  options.conditions = {"condition"};
  options.model = "lambda=shared,beta=shared";
  options.prefs = "#shape Weibull\n#runs 0\n#posterior grid\n";
  const StudyResult r = RunOnText(Slurp(kData + "study_trials.csv"), options);
  ASSERT_TRUE(r.ok) << r.error;
  for (const GroupResult& g : r.groups) EXPECT_TRUE(g.ok) << g.error;
  const std::vector<double>& low = r.params.Find("post_0.023")->numbers;
  for (size_t i = 0; i < low.size(); i++) EXPECT_TRUE(std::isfinite(low[i])) << i;
}

TEST(JointPosterior, SameBitsOnEveryThreadCount) {
  const std::string table = TwoAfcTable(1, {"a", "b", "c"}, 0.5, 30, 23);
  Options options = PosteriorOptions("");
  options.by = {"unit"};
  options.conditions = {"condition"};
  options.prefs += "#random_seed 5\n";
  options.model = "lambda=shared,beta=shared";
  std::string first;
  for (const char* threads : {"#threads 1", "#threads 3"}) {
    Options o = options;
    o.prefs += threads;
    const StudyResult r = RunOnText(table, o);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_FALSE(r.AnyGroupFailed()) << r.groups[0].error;
    ASSERT_NE(r.coefficients.Find("post_0.977"), nullptr);
    EXPECT_NE(StudySummary(r).find("Thresholds: x at which F reaches the cut; credible limits "
                                   "0.023 to 0.977"),
              std::string::npos);
    std::ostringstream json;
    WriteJson(json, r);
    if (first.empty()) first = json.str();
    else EXPECT_TRUE(json.str() == first) << "the results differ on " << threads;
  }
}

}  // namespace
}  // namespace kelvora::study::testing
