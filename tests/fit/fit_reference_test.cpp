// The self-test fit, step by step against the figures of an independent calculation.
#include <gtest/gtest.h>

#include "fit_support.h"

namespace kelvora::fittest {
namespace {

TEST(ReferenceFit, GuessSizesAndSearchFollowTheCheckpoints) {
  auto r = EngineCall([] {
    uint32_t format = 0;
    DataSet* data =
        ConstructDataSet(8, 1, kSelfTestData, kSelfTestData + 8, kSelfTestData + 16, nullptr,
                         nullptr, "data matrix", &format);
    EXPECT_EQ(format, 2u);
    Model model = SelfTestModel();
    DataSet collated{};
    CollateData(&collated, data, nullptr);
    GuessParams(&collated, &model, "");
    EXPECT_NEAR(model.params[0].value, 3.03854, 1e-5);
    EXPECT_NEAR(model.params[1].value, 4.02624, 1e-5);
    EXPECT_EQ(model.params[2].value, 0.5);
    EXPECT_EQ(model.params[3].value, 0.01);
    for (int i = 0; i < 4; i++) EXPECT_TRUE(std::isnan(model.params[i].fitted));

    CheckModel(&model, true, "");
    double p[4];
    bool free[4];
    for (int i = 0; i < 4; i++) {
      p[i] = model.params[i].value;
      free[i] = model.params[i].free;
    }
    FitContext context{&collated, &model, false};
    PsychSetSimplexSizes(context, p);
    EXPECT_NEAR(context.simplexSizes[0], 0.039587, 1e-6);
    EXPECT_NEAR(context.simplexSizes[1], -0.38652, 1e-5);
    EXPECT_EQ(context.simplexSizes[2], 0.004);
    EXPECT_EQ(context.simplexSizes[3], 0.004);

    const int16_t count =
        SimplexSearch(4, p, free, context.simplexSizes, SearchObjective, &context);
    EXPECT_EQ(count, 87);
    EXPECT_EQ(context.evaluations, 91u);
    EXPECT_NEAR(p[0], 3.068358, 1e-6);
    EXPECT_NEAR(p[1], 4.009610, 1e-6);
    EXPECT_EQ(p[2], 0.5);
    EXPECT_NEAR(p[3], 3.098175e-07, 1e-12);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// The self test's reference is not the maximum: its lambda (3.1e-7) stops short of the bound
// 0 of its prior, where alpha and beta are those of R's glm (tests/fit/maximum_test.cpp). The
// fit lands on the bound; the reference still holds within 0.1%, and within 1e-6 for lambda.
TEST(ReferenceFit, FitPsychometricFunctionReachesTheMaximumOnTheLapseBound) {
  auto r = EngineCall([] {
    uint32_t format = 0;
    DataSet* data =
        ConstructDataSet(8, 1, kSelfTestData, kSelfTestData + 8, kSelfTestData + 16, nullptr,
                         nullptr, "data matrix", &format);
    Model model = SelfTestModel();
    double out[4];
    bool converged = false;
    ASSERT_EQ(FitPsychometricFunction(data, &model, out, {.converged = &converged}), 0);
    EXPECT_TRUE(converged);
    EXPECT_EQ(out[3], 0.0);
    // From R's glm; the polish stops once a step would gain less than 1e-10 in the log
    // posterior, which leaves the flat direction of beta about 1e-5 short.
    EXPECT_NEAR(out[0], 3.06939367012, 1e-5);
    EXPECT_NEAR(out[1], 4.01240856323, 2e-5);
    const double reference[4] = {3.06836, 4.00961, 0.5, 3.09818e-07};
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(model.params[i].name);
      EXPECT_EQ(out[i], model.params[i].fitted);
      if (i == 3)
        EXPECT_NEAR(out[i], reference[i], 1e-6);
      else
        EXPECT_LE(std::fabs(out[i] - reference[i]) * 100 / reference[i], 0.1);
    }
    // The caller's flags and the data set are untouched by the fit.
    EXPECT_TRUE(model.params[3].free);
    EXPECT_FALSE(model.params[2].free);
    EXPECT_EQ(data->nPoints, 8);
    EXPECT_EQ(data->x[1], 4.0);
    DisposeDataSet(data);
    Destroy(data);
    EXPECT_FALSE(ReportBlocks());
  });
  EXPECT_FALSE(r.failed) << r.error;
}

}  // namespace
}  // namespace kelvora::fittest
