// The bootstrap's percentile limits for a logistic regression against an independent
// parametric bootstrap written here: its own binomial draws and its own Newton fits of the
// logistic likelihood.
#include <algorithm>
#include <random>

#include "stats_support.h"

namespace kelvora::statstest {
namespace {

const std::vector<double> kX = {-2, -1, -0.5, 0, 0.5, 1, 2};
const std::vector<double> kRight = {3, 8, 13, 19, 25, 31, 37};
const std::vector<double> kWrong = {37, 32, 27, 21, 15, 9, 3};
constexpr int kRuns = 1999;

// Maximum likelihood by Newton's method for logit psi = b0 + b1 x; returns alpha and beta
// of F(x) = 1 / (1 + exp((alpha - x) / beta)), or false if the iteration diverges.
bool NewtonFit(const std::vector<double>& right, const std::vector<double>& trials,
               double alpha0, double beta0, double* alpha, double* beta) {
  double b0 = -alpha0 / beta0, b1 = 1.0 / beta0;
  for (int it = 0; it < 100; it++) {
    double g0 = 0, g1 = 0, h00 = 0, h01 = 0, h11 = 0;
    for (size_t i = 0; i < kX.size(); i++) {
      const double p = 1.0 / (1.0 + std::exp(-(b0 + b1 * kX[i])));
      const double wgt = trials[i] * p * (1 - p);
      g0 += right[i] - trials[i] * p;
      g1 += (right[i] - trials[i] * p) * kX[i];
      h00 += wgt;
      h01 += wgt * kX[i];
      h11 += wgt * kX[i] * kX[i];
    }
    const double det = h00 * h11 - h01 * h01;
    const double d0 = (h11 * g0 - h01 * g1) / det, d1 = (h00 * g1 - h01 * g0) / det;
    b0 += d0;
    b1 += d1;
    if (!std::isfinite(b0) || !std::isfinite(b1) || std::fabs(b1) > 1e3) return false;
    if (std::fabs(d0) + std::fabs(d1) < 1e-12) break;
  }
  *alpha = -b0 / b1;
  *beta = 1.0 / b1;
  return true;
}

// (m + 1) p - 1 as a 0-based position among m sorted values, interpolated.
double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const double x = (v.size() + 1) * p - 1;
  const size_t k = static_cast<size_t>(std::ceil(x));
  return (k - x) * v[k - 1] + (1 - (k - x)) * v[k];
}

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double a : v) s += a;
  return s / v.size();
}

double Sd(const std::vector<double>& v) {
  const double m = Mean(v);
  double s = 0;
  for (double a : v) s += (a - m) * (a - m);
  return std::sqrt(s / (v.size() - 1));
}

TEST(BootstrapAgreement, PercentileLimitsMatchAnIndependentParametricBootstrap) {
  const std::vector<double> levels = {0.023, 0.159, 0.841, 0.977};
  std::vector<std::vector<double>> quant(2, std::vector<double>(4));
  std::vector<std::vector<double>> engineSim(2);
  double fitted[4];
  auto r = EngineCall([&] {
    DataSet* data = MakeData(kX, kRight, kWrong);
    Model model = LogisticRegressionModel();
    ASSERT_EQ(FitPsychometricFunction(data, &model, fitted, {}), 0);
    JobShape shape;
    shape.runs = kRuns;
    shape.conf = levels;
    RunSettings* settings = MakeSettings(shape, data->nPoints);
    SimulationSpec* simulation =
        MakeSpec(VekLogistic, {fitted[0], fitted[1], fitted[2], fitted[3]}, kRuns, 2024);
    MonteCarlo(data, &model, simulation, settings);
    Limits(&settings->params, settings->conf, settings->nConf);
    for (int c = 0; c < 2; c++) {
      for (int j = 0; j < 4; j++) quant[c][j] = Get(settings->params.quant, j, c);
      for (int32_t i = 0; i < kRuns; i++) engineSim[c].push_back(Get(settings->params.sim, i, c));
    }
  });
  ASSERT_FALSE(r.failed) << r.error;

  // The engine's fit is the maximum-likelihood fit.
  std::vector<double> trials;
  for (size_t i = 0; i < kX.size(); i++) trials.push_back(kRight[i] + kWrong[i]);
  double alpha, beta;
  ASSERT_TRUE(NewtonFit(kRight, trials, 0, 1, &alpha, &beta));
  EXPECT_NEAR(fitted[0], alpha, 1e-4);
  EXPECT_NEAR(fitted[1], beta, 1e-4);

  std::mt19937 gen(17);
  std::vector<std::vector<double>> own(2);
  for (int run = 0; run < kRuns; run++) {
    std::vector<double> right;
    for (size_t i = 0; i < kX.size(); i++) {
      std::binomial_distribution<int> draw(static_cast<int>(trials[i]),
                                           LogisticF(kX[i], fitted[0], fitted[1]));
      right.push_back(draw(gen));
    }
    double a, b;
    if (!NewtonFit(right, trials, fitted[0], fitted[1], &a, &b)) continue;
    own[0].push_back(a);
    own[1].push_back(b);
  }
  ASSERT_GT(own[0].size(), kRuns * 0.99);

  // Monte Carlo error of a percentile of 1999 values: about 0.035 sd at 15.9% and 0.06 sd at
  // 2.3%, for each of the two bootstraps.
  const char* names[2] = {"alpha", "beta"};
  for (int c = 0; c < 2; c++) {
    SCOPED_TRACE(names[c]);
    std::vector<double> finite;
    for (double v : engineSim[c])
      if (!std::isnan(v)) finite.push_back(v);
    ASSERT_GT(finite.size(), kRuns * 0.99);
    const double sd = Sd(own[c]);
    EXPECT_NEAR(Mean(finite), Mean(own[c]), 0.15 * sd);
    EXPECT_NEAR(Sd(finite) / sd, 1.0, 0.1);
    for (int j = 0; j < 4; j++) {
      SCOPED_TRACE(levels[j]);
      const double tolerance = (j == 0 || j == 3 ? 0.4 : 0.25) * sd;
      EXPECT_NEAR(quant[c][j], Percentile(own[c], levels[j]), tolerance);
    }
  }
}

}  // namespace
}  // namespace kelvora::statstest
