// The grid posterior (#posterior grid) against integrals of the test's own: a brute-force
// regular grid of a yes/no design with its guess and lapse rates fixed, and the closed form of
// a lapse rate whose posterior is a beta distribution.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "coverage/coverage.h"
#include "coverage_support.h"
#include "host/embedded/embedded.h"
#include "jobs/run_job.h"

namespace kelvora::coverage {
namespace {

const double kConf[4] = {0.023, 0.159, 0.841, 0.977};

std::map<std::string, jobs::NamedArray> Results(const std::string& prefs) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  jobs::JobInput input;
  input.prefs = prefs;
  const jobs::JobOutcome out = jobs::RunJob(input);
  EXPECT_TRUE(out.ok) << out.error;
  std::map<std::string, jobs::NamedArray> byName;
  for (const jobs::NamedArray& a : out.results) byName[a.name] = a;
  return byName;
}

double At(const jobs::NamedArray& a, size_t row, size_t col) {
  return a.data.at(row + col * a.rows);
}

// A density known at equally spaced nodes, linear between them.
class Marginal {
 public:
  Marginal(const std::vector<double>& f, double lo, double hi)
      : f_(f), lo_(lo), h_((hi - lo) / (f.size() - 1)), cdf_(f.size(), 0.0) {
    for (size_t i = 1; i < f.size(); i++) cdf_[i] = cdf_[i - 1] + 0.5 * h_ * (f[i - 1] + f[i]);
  }
  double Total() const { return cdf_.back(); }
  double Cdf(double x) const {
    if (!(x > lo_)) return 0;
    const double t = (x - lo_) / h_;
    if (!(t < f_.size() - 1.0)) return cdf_.back();
    const size_t i = static_cast<size_t>(t);
    if (i + 1 >= f_.size()) return cdf_.back();
    const double d = (t - i) * h_;
    return cdf_[i] + f_[i] * d + (f_[i + 1] - f_[i]) * d * d / (2 * h_);
  }
  double Quantile(double p) const {
    const double target = p * cdf_.back();
    const size_t i = std::upper_bound(cdf_.begin(), cdf_.end(), target) - cdf_.begin() - 1;
    // Within cell i the CDF is quadratic: f_i t + (f_{i+1} - f_i) t^2 / (2 h).
    const double a = (f_[i + 1] - f_[i]) / (2 * h_), b = f_[i], c = cdf_[i] - target;
    const double t = std::fabs(a) < 1e-300 ? -c / b : (-b + std::sqrt(b * b - 4 * a * c)) / (2 * a);
    return lo_ + i * h_ + t;
  }

 private:
  std::vector<double> f_;
  double lo_, h_;
  std::vector<double> cdf_;
};

// Yes/no, cumulative Gaussian, gamma 0.02 and lambda 0.01 fixed: the posterior of alpha and
// log beta (flat on both, as the grid takes a parameter without a prior) on a 1601 x 1601 grid
// of the test's own likelihood, against the engine's credible limits of alpha, beta, the
// thresholds (t = alpha + beta z, z = Phi^-1(cut)) and the slopes (phi(z) / beta), each within
// 1e-3 of its 95.4% interval's width.
TEST(GridPosterior, MatchesABruteForceIntegralOfAYesNoDesign) {
  const double x[8] = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5};
  const double right[8] = {2, 3, 9, 16, 30, 41, 46, 49};
  const double n = 50, g = 0.02, l = 0.01;
  std::string data = "#data\n";
  for (int i = 0; i < 8; i++)
    data += std::to_string(x[i]) + " " + std::to_string(right[i]) + " " + std::to_string(n) + "\n";
  auto r = Results("#shape cumulative Gaussian\n#n_intervals 1\n#fix_gamma 0.02\n"
                   "#fix_lambda 0.01\n#posterior grid\n#cuts 0.2 0.5 0.8\n#write_pa pa\n"
                   "#write_th th\n#write_sl sl\n#matrix_format xrn\n" + data);
  ASSERT_TRUE(r.count("pa.post"));
  const double a0 = At(r.at("est"), 0, 0), b0 = At(r.at("est"), 0, 1);

  const int N = 1601;
  const double aLo = a0 - 1.2, aHi = a0 + 1.2, uLo = std::log(b0) - 2, uHi = std::log(b0) + 2.5;
  auto alphaAt = [&](int i) { return aLo + (aHi - aLo) * i / (N - 1); };
  auto logBetaAt = [&](int j) { return uLo + (uHi - uLo) * j / (N - 1); };
  std::vector<std::vector<double>> mass(N, std::vector<double>(N));  // [beta node][alpha node]
  double top = -INFINITY;
  for (int j = 0; j < N; j++)
    for (int i = 0; i < N; i++) {
      const double a = alphaAt(i), b = std::exp(logBetaAt(j));
      double ll = 0;
      for (int k = 0; k < 8; k++) {
        const double psi = g + (1 - g - l) * 0.5 * std::erfc(-(x[k] - a) / (b * std::sqrt(2.0)));
        ll += right[k] * std::log(psi) + (n - right[k]) * std::log(1 - psi);
      }
      mass[j][i] = ll;
      top = std::max(top, ll);
    }
  std::vector<double> alphaMass(N), logBetaMass(N);
  double edge = 0, total = 0;
  for (int j = 0; j < N; j++)
    for (int i = 0; i < N; i++) {
      const double w = mass[j][i] = std::exp(mass[j][i] - top);
      total += w;
      if (i == 0 || j == 0 || i == N - 1 || j == N - 1) edge += w;
      alphaMass[i] += w;
      logBetaMass[j] += w;
    }
  EXPECT_LT(edge / total, 1e-9) << "the brute-force grid must hold the posterior";
  const Marginal alpha(alphaMass, aLo, aHi), logBeta(logBetaMass, uLo, uHi);
  std::vector<Marginal> alphaGivenBeta;
  for (int j = 0; j < N; j++) alphaGivenBeta.emplace_back(mass[j], aLo, aHi);
  auto solve = [](auto cdf, double lo, double hi, double p) {
    for (int it = 0; it < 100; it++) {
      const double mid = 0.5 * (lo + hi);
      (cdf(mid) < p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
  };

  struct Check {
    std::string name;
    const jobs::NamedArray* post;
    size_t column;
    std::function<double(double)> quantile;
  };
  std::vector<Check> checks = {
      {"alpha", &r.at("pa.post"), 0, [&](double p) { return alpha.Quantile(p); }},
      {"beta", &r.at("pa.post"), 1, [&](double p) { return std::exp(logBeta.Quantile(p)); }}};
  const double cuts[3] = {0.2, 0.5, 0.8};
  for (size_t c = 0; c < 3; c++) {
    const double z = solve([](double v) { return 0.5 * std::erfc(-v / std::sqrt(2.0)); }, -10, 10,
                           cuts[c]);
    // P(alpha + beta z <= t): along alpha at every node of log beta, trapezoid across them.
    auto thresholdCdf = [&, z](double t) {
      double below = 0, all = 0;
      for (int j = 0; j < N; j++) {
        const double w = j == 0 || j == N - 1 ? 0.5 : 1.0;
        below += w * alphaGivenBeta[j].Cdf(t - std::exp(logBetaAt(j)) * z);
        all += w * alphaGivenBeta[j].Total();
      }
      return below / all;
    };
    checks.push_back({"threshold " + std::to_string(cuts[c]), &r.at("th.post"), c,
                      [=](double p) { return solve(thresholdCdf, aLo - 20, aHi + 20, p); }});
    // The slope falls as beta grows: its p-quantile is at beta's (1 - p)-quantile.
    const double density = std::exp(-z * z / 2) / std::sqrt(2 * M_PI);
    checks.push_back({"slope " + std::to_string(cuts[c]), &r.at("sl.post"), c, [&, density](double p) {
                        return density / std::exp(logBeta.Quantile(1 - p));
                      }});
  }
  for (const Check& check : checks) {
    SCOPED_TRACE(check.name);
    const double width = std::fabs(check.quantile(0.977) - check.quantile(0.023));
    EXPECT_NEAR(At(*check.post, 1, check.column), check.quantile(0.5), 1e-3 * width) << "median";
    for (size_t level = 0; level < 4; level++)
      EXPECT_NEAR(At(*check.post, 3 + level, check.column), check.quantile(kConf[level]),
                  1e-3 * width)
          << "level " << kConf[level];
  }
}

bool SameBits(const jobs::NamedArray& a, const jobs::NamedArray& b) {
  if (a.rows != b.rows || a.cols != b.cols) return false;
  for (size_t i = 0; i < a.data.size(); i++)
    if (!(a.data[i] == b.data[i] || (std::isnan(a.data[i]) && std::isnan(b.data[i])))) return false;
  return true;
}

// Asking for the posterior adds its results and changes no other; on one thread and on four
// the posterior is the same to the bit.
TEST(GridPosterior, ChangesNoOtherResultAndIsTheSameOnEveryThreadCount) {
  const std::string job =
      "#shape Weibull\n#n_intervals 2\n#runs 20\n#random_seed 3\n#write_pa pa\n#write_th th\n"
      "#write_sl sl\n#data\n1.5 25 25\n2 31 19\n2.5 40 10\n3 45 5\n3.5 48 2\n4.5 50 0\n";
  const std::string outputs =
      "#write_post_grid grid\n#write_post_marginals marginals\n#write_post_band band\n"
      "#write_post_evaluations evaluations\n";
  const auto plain = Results(job);
  const auto one = Results(job + outputs + "#posterior grid\n#threads 1\n");
  const auto four = Results(job + outputs + "#posterior grid\n#threads 4\n");
  for (const auto& [name, a] : plain) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find("post"), std::string::npos);
    ASSERT_TRUE(one.count(name));
    EXPECT_TRUE(SameBits(a, one.at(name)));
  }
  for (const char* name : {"pa.post", "th.post", "sl.post", "grid", "marginals", "band",
                           "evaluations"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(one.count(name) && four.count(name));
    EXPECT_GT(one.at(name).rows, 0u);
    EXPECT_TRUE(SameBits(one.at(name), four.at(name)));
  }
  EXPECT_EQ(one.size(), plain.size() + 7);
  // The grid: alpha, log beta and lambda, lambda from its prior's lower bound 0.
  const jobs::NamedArray& grid = one.at("grid");
  EXPECT_TRUE(std::isnan(At(grid, 0, 2))) << "gamma is fixed";
  EXPECT_EQ(At(grid, 3, 1), 1) << "beta on a log axis";
  EXPECT_EQ(At(grid, 6, 3), 1) << "lambda's lower end is its prior's bound";
  EXPECT_LT(At(grid, 0, 3), 1e-12);
  EXPECT_GT(At(one.at("evaluations"), 0, 0), 1e5);
}

// A lapse rate alone free, flat on [0, 1], at two blocks where F = 1: psi = 1 - lambda, so 38
// right and 2 wrong give the posterior Beta(3, 39), whose CDF is P(Binomial(41, lambda) >= 3).
TEST(GridPosterior, GivesTheBetaPosteriorOfALapseRate) {
  auto r = Results("#shape linear\n#n_intervals 1\n#fix_alpha 0\n#fix_beta 1\n#fix_gamma 0\n"
                   "#lambda_limits 0 1\n#posterior grid\n#write_pa pa\n#matrix_format xrw\n"
                   "#data\n10 19 1\n20 19 1\n");
  ASSERT_TRUE(r.count("pa.post"));
  const jobs::NamedArray& post = r.at("pa.post");
  auto cdf = [](double v) {
    double below = 0;  // P(Binomial(41, v) <= 2)
    for (int k = 0; k <= 2; k++) below += std::tgamma(42.0) / (std::tgamma(k + 1.0) *
                                          std::tgamma(42.0 - k)) * std::pow(v, k) * std::pow(1 - v, 41 - k);
    return 1 - below;
  };
  auto quantile = [&](double p) {
    double lo = 0, hi = 1;
    for (int it = 0; it < 100; it++) (cdf(0.5 * (lo + hi)) < p ? lo : hi) = 0.5 * (lo + hi);
    return 0.5 * (lo + hi);
  };
  const double width = quantile(0.977) - quantile(0.023);
  EXPECT_NEAR(At(post, 0, 3), 3.0 / 42, 1e-4 * width) << "mean";
  EXPECT_NEAR(At(post, 1, 3), quantile(0.5), 1e-4 * width) << "median";
  EXPECT_NEAR(At(post, 2, 3), 2.0 / 40, 1e-3 * width) << "mode";
  for (size_t level = 0; level < 4; level++)
    EXPECT_NEAR(At(post, 3 + level, 3), quantile(kConf[level]), 1e-4 * width) << kConf[level];
  for (size_t row = 0; row < 7; row++) {  // fixed parameters: their value in every row
    EXPECT_EQ(At(post, row, 0), 0);
    EXPECT_EQ(At(post, row, 1), 1);
    EXPECT_EQ(At(post, row, 2), 0);
  }
}

// 200 experiments of the 2AFC Weibull design with the lapse rate free (truth alpha 3, beta 3,
// lambda 0.01; six levels of 50 trials): every 68.2% and 95.4% credible interval holds the
// truth within three Monte Carlo standard errors of the shares a study of 400 such experiments
// measured (69 to 78% and 95 to 97%), and none is NaN.
TEST(GridPosterior, HoldsTheTruthWithTheLapseRateFree) {
  const CoverageReport report = CoverageOf(
      "#shape Weibull\n#n_intervals 2\n#gen_params 3 3 0.5 0.01\n#runs 0\n#posterior grid\n"
      "#random_seed 190001\n#data\n1.5 25 25\n2 25 25\n2.5 25 25\n3 25 25\n3.5 25 25\n"
      "4.5 25 25\n",
      200);
  EXPECT_EQ(report.failed, 0u);
  size_t rows = 0;
  for (const IntervalRow& row : report.intervals) {
    SCOPED_TRACE(row.quantity + " " + std::to_string(row.cut) + " " +
                 std::to_string(row.upperLevel));
    ASSERT_EQ(row.kind, Kind::kPosterior) << "a job without runs has no bootstrap limits";
    ++rows;
    const bool wide = row.upperLevel > 0.9;
    const double lo = wide ? 0.95 : 0.69, hi = wide ? 0.97 : 0.78, level = wide ? 0.954 : 0.682;
    const double se = std::sqrt(level * (1 - level) / row.experiments);
    EXPECT_GE(row.coverage, lo - 3 * se);
    EXPECT_LE(row.coverage, hi + 3 * se);
    EXPECT_EQ(row.nan, 0);
  }
  EXPECT_EQ(rows, 2u * (3 + 3 + 3));  // alpha, beta, lambda, three thresholds, three slopes
}

}  // namespace
}  // namespace kelvora::coverage
