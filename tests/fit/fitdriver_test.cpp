// The fit driver: printouts, tied asymptotes, fixed threshold and slope, failed searches,
// and the first steps of the simplex.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "fit_support.h"

namespace kelvora::fittest {
namespace {

constexpr double kLn10 = 2.302585092994046;

DataSet* SelfTestData() {
  uint32_t format = 2;
  return ConstructDataSet(8, 1, kSelfTestData, nullptr, nullptr, kSelfTestData + 8,
                          kSelfTestData + 16, "data matrix", &format);
}

std::string Params(const char* head, const double* v) {
  char text[256];
  std::snprintf(text, sizeof text, "%salpha = %g, beta = %g, gamma = %g, lambda = %g}\n", head,
                v[0], v[1], v[2], v[3]);
  return text;
}

TEST(FitPsychometricFunction, VerbosePrintsStartAndFinalValues) {
  double start[4], fitted[4];
  auto r = EngineCall([&] {
    Model m = SelfTestModel();
    ASSERT_EQ(FitPsychometricFunction(SelfTestData(), &m, fitted, {.verbose = true}), 0);
    for (int i = 0; i < 4; i++) start[i] = m.params[i].value;
  });
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_EQ(r.console, "fitting to original data\n" + Params("initial: {", start) +
                           Params("  final: {", fitted));
  EXPECT_NE(r.console.find("initial: {alpha = 3.03854, beta = 4.02624, gamma = 0.5, lambda = 0.01}"),
            std::string::npos);
}

TEST(FitPsychometricFunction, TiedAsymptotesGiveEqualGammaAndLambda) {
  auto r = EngineCall([] {
    Model m = MakeModel(VekLogistic, 1);
    m.lambdaEqualsGamma = true;
    const double limits[2] = {0, 0.2};
    SetPrior(&m.params[3].prior, FlatPrior, 2, limits);
    DataSet* d = MakeData({1, 2, 3, 4, 5, 6}, {3, 5, 9, 14, 17, 18}, {17, 15, 11, 6, 3, 2});
    double out[4];
    ASSERT_EQ(FitPsychometricFunction(d, &m, out, {}), 0);
    EXPECT_EQ(out[2], out[3]);
    EXPECT_EQ(m.params[2].fitted, m.params[3].fitted);
    EXPECT_GT(out[3], 0);
    EXPECT_TRUE(m.params[2].free);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(FitPsychometricFunction, FixedShiftAndSlopeAreReproduced) {
  auto r = EngineCall([] {
    for (bool logSlopes : {false, true}) {
      SCOPED_TRACE(logSlopes ? "log slopes" : "linear slopes");
      Model m = SelfTestModel();
      m.logSlopes = logSlopes;
      m.fixShift = 2.9;
      m.fixSlope = logSlopes ? 2.0 : 0.4;
      FixParam(&m, 0, m.fixShift);
      FixParam(&m, 1, m.fixSlope);
      m.shiftSlopeForm = true;
      double out[4];
      ASSERT_EQ(FitPsychometricFunction(SelfTestData(), &m, out, {}), 0);
      double t, s;
      ThresholdAndSlope(VekWeibull, out, 0.5, &t, &s, VALUE, logSlopes);
      EXPECT_NEAR(t, 2.9, 1e-12);
      EXPECT_NEAR(s, m.fixSlope, 1e-12);
      EXPECT_EQ(out[2], 0.5);
      EXPECT_NE(out[3], 0.01);  // lambda was searched
    }
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(FitPsychometricFunction, LogSlopesChangeOnlyTheRoadNotTheAnswer) {
  // Lambda fixed, so that the optimum is interior and both roads must end there. (With
  // lambda free the optimum of these data lies on the edge lambda = 0, and where the search
  // stops depends on its first steps.)
  double linear[4], logs[4];
  auto r = EngineCall([&] {
    Model m = SelfTestModel();
    FixParam(&m, 3, 0);
    ASSERT_EQ(FitPsychometricFunction(SelfTestData(), &m, linear, {}), 0);
    Model n = SelfTestModel();
    n.logSlopes = true;
    FixParam(&n, 3, 0);
    ASSERT_EQ(FitPsychometricFunction(SelfTestData(), &n, logs, {}), 0);
  });
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_NEAR(logs[0], linear[0], 1e-5 * linear[0]);
  EXPECT_NEAR(logs[1], linear[1], 1e-5 * linear[1]);
}

TEST(FitPsychometricFunction, FailedSearchGivesNaNWithoutAnError) {
  auto r = EngineCall([] {
    // Perfectly separated responses: the likelihood keeps rising as the curve steepens.
    Model m = MakeModel(VekLogistic, 1);
    FixParam(&m, 2, 0);
    FixParam(&m, 3, 0);
    double out[4];
    DataSet* d = MakeData({1, 2, 3, 4}, {0, 0, 10, 10}, {10, 10, 0, 0});
    EXPECT_EQ(FitPsychometricFunction(d, &m, out, {}), -1);
    for (int i = 0; i < 4; i++) {
      EXPECT_TRUE(std::isnan(out[i])) << i;
      EXPECT_TRUE(std::isnan(m.params[i].fitted)) << i;
    }
    EXPECT_TRUE(std::isfinite(m.params[0].value));
    DisposeDataSet(d);
    Destroy(d);
    EXPECT_FALSE(ReportBlocks());
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// The first steps PsychSetSimplexSizes gives a context with a model of the shape.
std::array<double, 4> Sizes(const DataSet* d, ShapeFunction shape, const double* p,
                            bool shiftSlope, bool logSlopes = false) {
  Model m = MakeModel(shape, 1);
  m.logSlopes = logSlopes;
  FitContext context{d, &m, shiftSlope};
  PsychSetSimplexSizes(context, p);
  return {context.simplexSizes[0], context.simplexSizes[1], context.simplexSizes[2],
          context.simplexSizes[3]};
}

TEST(PsychSetSimplexSizes, StepsFromThresholdAndSlope) {
  auto r = EngineCall([] {
    DataSet* d = MakeData({1, 2, 5}, {1, 2, 3}, {3, 2, 1});
    // Logistic at alpha 2, beta 0.5: threshold 2 and slope 0.5 at F = 0.5, alpha = t and
    // beta = 1 / (4 s), so the steps are 0.02 / s and 0.25 / (0.984 s) - 0.25 / (1.08 s).
    const double p[4] = {2, 0.5, 0.1, 0.02};
    const std::array<double, 4> sizes = Sizes(d, VekLogistic, p, false);
    EXPECT_NEAR(sizes[0], 0.04, 1e-12);
    const double betaStep = 0.25 / (0.984 * 0.5) - 0.25 / (1.08 * 0.5);
    EXPECT_NEAR(sizes[1], betaStep, 1e-12);
    EXPECT_EQ(sizes[2], 0.004);
    EXPECT_EQ(sizes[3], 0.004);

    // Per log10 x the slope is ln(10) t s; converted back at t, the beta step is the same.
    const std::array<double, 4> logSizes = Sizes(d, VekLogistic, p, false, true);
    EXPECT_NEAR(logSizes[0], 0.02 / (kLn10 * 2 * 0.5), 1e-12);
    EXPECT_NEAR(logSizes[1], betaStep, 1e-12);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(PsychSetSimplexSizes, RejectedThresholdOrSlopeFallsBackToTheDataRange) {
  struct Row {
    const char* name;
    ShapeFunction shape;
    double t, s;
    double size0, size1;
  } rows[] = {
      // Mid-point 3 of x in [1, 5] and slope 3 / 4, negated when the rejected one was negative.
      {"Weibull threshold below 0", VekWeibull, -1, 0.5, 0.02 / 0.75, -0.096 * 0.75},
      {"NaN threshold, falling", VekLogistic, NaN, -2, -0.02 / 0.75, 0.096 * 0.75},
      {"infinite slope", VekGumbel, 2, INF, 0.02 / 0.75, -0.096 * 0.75},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = EngineCall([&] {
      DataSet* d = MakeData({1, 3, 5}, {1, 2, 3}, {3, 2, 1});
      const double p[4] = {row.t, row.s, 0.5, 0.01};
      const std::array<double, 4> sizes = Sizes(d, row.shape, p, true);
      EXPECT_NEAR(sizes[0], row.size0, 1e-12);
      EXPECT_NEAR(sizes[1], row.size1, 1e-12);
    });
    EXPECT_FALSE(r.failed) << r.error;
  }
}

TEST(PsychSetSimplexSizes, NoSpreadIsAnError) {
  auto r = EngineCall([] {
    // A Weibull slope of 0 is legal but gives an infinite threshold step.
    const double p[4] = {2, 0, 0.5, 0.01};
    Sizes(MakeData({1, 3}, {1, 2}, {3, 2}), VekWeibull, p, true);
  });
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.error,
            "failed to obtain a legal estimate of parameter variability to initialize the simplex "
            "search\ndata may be too poorly sampled, or have an illegal gradient for the chosen "
            "function shape");
}

}  // namespace
}  // namespace kelvora::fittest
