// Every fit at its maximum: the engine's fits of simulated data sets against the independent
// maximum of the same likelihood (independent_maximum.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fit_support.h"
#include "independent_maximum.h"

namespace kelvora::fittest {
namespace {

using testsupport::Blocks;
using testsupport::IndependentMaximum;
using testsupport::Link;
using testsupport::Range;
using testsupport::SplitMix;

struct Design {
  const char* name;
  ShapeFunction shape;
  const Link& link;
  bool logX;  // the link's z is log x
  uint16_t nIntervals;
  std::vector<double> x;
  double truth[4];
  int trials;
  // A flat prior on [0, slopeLimit] of the slope at F = 0.5, a function of beta (the
  // logistic's b1 / 4); 0: none.
  double slopeLimit = 0;
};

// 2AFC Weibull with a free lapse rate; yes/no cumulative Gaussian with free guess and lapse
// rates; each under the default flat prior on [0, 0.05] of its free asymptotes.
const Design kTwoAfc{"2AFC Weibull", VekWeibull, testsupport::kCLogLog, true, 2,
                     {1, 2, 3, 4, 5, 6}, {3, 3, 0.5, 0.01}, 50};
const Design kYesNo{"yes/no cumulative Gaussian", VekCumulativeGaussian, testsupport::kProbit,
                    false, 1, {-2, -1.2, -0.4, 0.4, 1.2, 2}, {0, 1, 0.02, 0.02}, 50};

constexpr Range kLapseRange{0, 0.05};

Model DesignModel(const Design& d) {
  Model m = MakeModel(d.shape, d.nIntervals);
  const double limits[2] = {kLapseRange.lo, kLapseRange.hi};
  if (d.nIntervals > 1)
    FixParam(&m, 2, 1.0 / d.nIntervals);
  else
    SetPrior(&m.params[2].prior, FlatPrior, 2, limits);
  SetPrior(&m.params[3].prior, FlatPrior, 2, limits);
  const double slope[2] = {0, d.slopeLimit};
  if (d.slopeLimit > 0) SetPrior(&m.slopePrior, FlatPrior, 2, slope);
  return m;
}

Blocks Simulate(const Design& d, SplitMix& random) {
  Blocks b;
  for (double x : d.x) {
    const double psi =
        d.truth[2] + (1 - d.truth[2] - d.truth[3]) * d.shape(0, x, d.truth[0], d.truth[1], solve, F);
    const int right = random.Binomial(d.trials, psi);
    b.z.push_back(d.logX ? std::log(x) : x);
    b.r.push_back(right);
    b.w.push_back(d.trials - right);
  }
  return b;
}

// The engine's (alpha, beta) as the link's (b0, b1): eta = (x - alpha) / beta, or
// beta (log x - log alpha) for the Weibull.
void AsLinear(const Design& d, const double* p, double* b) {
  b[1] = d.logX ? p[1] : 1 / p[1];
  b[0] = d.logX ? -p[1] * std::log(p[0]) : -p[0] / p[1];
}

// The steepness guard: F rises from 1% to 99% over no less than a tenth of the smallest step
// between stimulus values (on the link's z axis).
double SlopeCap(const Design& d, const Blocks& b) {
  double h = INFINITY;
  for (size_t i = 1; i < b.z.size(); i++) h = std::min(h, b.z[i] - b.z[i - 1]);
  return (d.link.Eta(0.99) - d.link.Eta(0.01)) / (0.1 * h);
}

struct Shortfalls {
  int above1e6 = 0, above1e4 = 0, above1e3 = 0, oracleBeaten = 0, unconverged = 0;
  int onSlopeLimit = 0, beyondSlopeLimit = 0;
  double largest = 0;
  std::string worst;
};

Shortfalls FitMany(const Design& d, int count, uint64_t seed) {
  SplitMix random(seed);
  Shortfalls s;
  for (int set = 0; set < count; set++) {
    const Blocks blocks = Simulate(d, random);
    double fitted[4] = {NaN, NaN, NaN, NaN};
    bool converged = false;
    auto r = EngineCall([&] {
      Model m = DesignModel(d);
      FitPsychometricFunction(MakeData(d.x, blocks.r, blocks.w), &m, fitted,
                              {.converged = &converged});
    });
    s.unconverged += !converged;
    EXPECT_FALSE(r.failed) << d.name << ", data set " << set << ": " << r.error;
    // The slope prior bounds b1 where there is one (and the engine has no guard then).
    IndependentMaximum independent(d.link, blocks,
                                   d.slopeLimit > 0 ? 4 * d.slopeLimit : SlopeCap(d, blocks));
    const Range gamma = d.nIntervals > 1 ? Range{d.truth[2], d.truth[2]} : kLapseRange;
    const auto best = independent.Find(gamma, kLapseRange, 20);
    double b[2];
    AsLinear(d, fitted, b);
    const double engine = independent.LogLik(b, fitted[2], fitted[3]);
    if (d.slopeLimit > 0) {
      s.onSlopeLimit += b[1] / 4 >= d.slopeLimit * (1 - 1e-9);
      s.beyondSlopeLimit += b[1] / 4 > d.slopeLimit * (1 + 1e-12);
    }
    const double shortfall = std::max(0.0, best.loglik - engine);
    // The engine above the independent maximum would mean the oracle missed the maximum.
    s.oracleBeaten += engine - best.loglik > 1e-9;
    s.above1e6 += shortfall > 1e-6;
    s.above1e4 += shortfall > 1e-4;
    s.above1e3 += shortfall > 1e-3;
    if (shortfall > s.largest) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "data set %d: engine (%.8g, %.8g, %.8g, %.8g), independent b = (%.8g, %.8g), "
                    "gamma %.8g, lambda %.8g",
                    set, fitted[0], fitted[1], fitted[2], fitted[3], best.b[0], best.b[1],
                    best.g, best.l);
      s.largest = shortfall;
      s.worst = text;
    }
  }
  return s;
}

void ExpectAtTheMaximum(const Design& d, int count, uint64_t seed) {
  const Shortfalls s = FitMany(d, count, seed);
  std::printf("%s: %d of %d short by more than 1e-6, %d by 1e-4, %d by 1e-3; largest %.3g (%s); %d not converged\n",
              d.name, s.above1e6, count, s.above1e4, s.above1e3, s.largest, s.worst.c_str(), s.unconverged);
  EXPECT_EQ(s.oracleBeaten, 0) << d.name;
  EXPECT_EQ(s.unconverged, 0) << d.name;
  EXPECT_EQ(s.above1e6, 0) << d.name << ": largest shortfall " << s.largest << " at "
                           << s.worst;
}

// The independent maximum itself, on the self test's data: the best lapse rate is 0, where
// alpha, beta and the deviance are those of R's glm with the 2AFC Weibull link
// (psi = 0.5 + 0.5 (1 - exp(-exp(eta))), eta ~ log(x), glm.control(epsilon = 1e-14)).
TEST(FitMaximum, IndependentMaximumOfTheSelfTestData) {
  Blocks blocks;
  for (int i = 0; i < 8; i++) {
    blocks.z.push_back(std::log(kSelfTestData[i]));
    blocks.r.push_back(kSelfTestData[8 + i]);
    blocks.w.push_back(kSelfTestData[16 + i]);
  }
  IndependentMaximum independent(testsupport::kCLogLog, blocks, INFINITY);
  const auto best = independent.Find({0.5, 0.5}, kLapseRange, 20);
  EXPECT_EQ(best.l, 0);
  EXPECT_NEAR(std::exp(-best.b[0] / best.b[1]), 3.06939367012, 1e-7);
  EXPECT_NEAR(best.b[1], 4.01240856323, 1e-7);
  double saturated = 0;
  for (int i = 0; i < 8; i++) {
    const double n = blocks.r[i] + blocks.w[i];
    if (blocks.r[i] > 0) saturated += blocks.r[i] * std::log(blocks.r[i] / n);
    if (blocks.w[i] > 0) saturated += blocks.w[i] * std::log(blocks.w[i] / n);
  }
  EXPECT_NEAR(2 * (saturated - best.loglik), 3.94017601825, 1e-9);
}

// A prior confining the slope at F = 0.5 below the truth's (0.5): where it binds, the
// maximum lies on its bound, which the fit reaches, converged, and never crosses; the
// independent maximum holds |b1| to 4 x 0.3.
TEST(FitMaximum, ABoundOnTheSlopeAtTheMiddleHoldsTheMaximum) {
  const Design d{"yes/no logistic, slope at F = 0.5 at most 0.3", VekLogistic,
                 testsupport::kLogit, false, 1, {-2, -1.2, -0.4, 0.4, 1.2, 2},
                 {0, 0.5, 0.02, 0.02}, 50, 0.3};  // the truth's slope: 1 / (4 beta) = 0.5
  const Shortfalls s = FitMany(d, 100, 27003);
  EXPECT_EQ(s.oracleBeaten, 0);
  EXPECT_EQ(s.unconverged, 0);
  EXPECT_EQ(s.above1e6, 0) << "largest shortfall " << s.largest << " at " << s.worst;
  EXPECT_EQ(s.beyondSlopeLimit, 0);
  EXPECT_GT(s.onSlopeLimit, 50);
}

// A prior confining the threshold at F = 0.5 (the logistic's alpha) above where the data put
// it: the fit ends on its lower bound, converged, and no feasible point of a brute-force grid
// around it (alpha on or above the bound; beta; both rates on [0, 0.05]) nor of a fine cloud
// beside it has a higher likelihood.
TEST(FitMaximum, ABoundOnTheThresholdAtTheMiddleHoldsTheMaximum) {
  const std::vector<double> x = {1, 2, 3, 4, 5, 6}, right = {3, 6, 20, 38, 46, 49},
                            wrong = {47, 44, 30, 12, 4, 1};
  constexpr double kLower = 3.6;  // the unconstrained threshold is 3.32
  double fitted[4];
  bool converged = false;
  auto r = EngineCall([&] {
    Model m = MakeModel(VekLogistic, 1);
    const double lapse[2] = {0, 0.05}, shift[2] = {kLower, 5};
    SetPrior(&m.params[2].prior, FlatPrior, 2, lapse);
    SetPrior(&m.params[3].prior, FlatPrior, 2, lapse);
    SetPrior(&m.shiftPrior, FlatPrior, 2, shift);
    ASSERT_EQ(FitPsychometricFunction(MakeData(x, right, wrong), &m, fitted,
                                      {.converged = &converged}),
              0);
  });
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_TRUE(converged);
  EXPECT_EQ(fitted[0], kLower);
  Blocks blocks{x, right, wrong};
  IndependentMaximum independent(testsupport::kLogit, blocks, INFINITY);
  auto logLik = [&](double alpha, double beta, double g, double l) {
    const double b[2] = {-alpha / beta, 1 / beta};
    return independent.LogLik(b, g, l);
  };
  const double engine = logLik(fitted[0], fitted[1], fitted[2], fitted[3]);
  double best = -INFINITY;
  for (int a = 0; a <= 20; a++)
    for (int k = 0; k <= 60; k++)
      for (int g = 0; g <= 10; g++)
        for (int l = 0; l <= 10; l++)
          best = std::max(best, logLik(kLower + 0.01 * a, 0.3 * std::pow(4.0, k / 60.0),
                                       0.005 * g, 0.005 * l));
  EXPECT_GE(engine, best - 1e-9);
  SplitMix random(27004);
  for (int i = 0; i < 4000; i++) {
    auto near = [&](double v, double h) { return v + h * (2 * random.Uniform() - 1); };
    const double alpha = kLower + 1e-3 * random.Uniform();
    const double g = std::clamp(near(fitted[2], 1e-3), 0.0, 0.05);
    const double l = std::clamp(near(fitted[3], 1e-3), 0.0, 0.05);
    EXPECT_LE(logLik(alpha, near(fitted[1], 1e-3), g, l), engine + 1e-9) << i;
  }
}

TEST(FitMaximum, TwoAfcWeibullWithFreeLapseRate) { ExpectAtTheMaximum(kTwoAfc, 200, 27001); }

TEST(FitMaximum, YesNoWithFreeGuessAndLapseRates) { ExpectAtTheMaximum(kYesNo, 200, 27002); }

}  // namespace
}  // namespace kelvora::fittest
