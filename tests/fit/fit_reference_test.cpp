// The self-test fit, step by step against the figures of an independent calculation.
#include <gtest/gtest.h>

#include "fit_support.h"

namespace kelvora::fittest {
namespace {

int gEvaluations = 0;
double CountingObjective(const double* p) {
  gEvaluations++;
  return mlmt(p);
}

TEST(ReferenceFit, GuessSizesAndSearchFollowTheCheckpoints) {
  auto r = EngineCall([] {
    DataSet* data =
        ConstructDataSet(8, 1, kSelfTestData, kSelfTestData + 8, kSelfTestData + 16, nullptr,
                         nullptr, "data matrix");
    EXPECT_EQ(gDataFormat, 2u);
    Model model = SelfTestModel();
    DataSet collated{};
    CollateData(&collated, data, nullptr);
    GuessParams(&collated, &model);
    EXPECT_NEAR(model.params[0].value, 3.03854, 1e-5);
    EXPECT_NEAR(model.params[1].value, 4.02624, 1e-5);
    EXPECT_EQ(model.params[2].value, 0.5);
    EXPECT_EQ(model.params[3].value, 0.01);
    for (int i = 0; i < 4; i++) EXPECT_TRUE(std::isnan(model.params[i].fitted));

    CheckModel(&model, true);
    double p[4];
    bool free[4];
    for (int i = 0; i < 4; i++) {
      p[i] = model.params[i].value;
      free[i] = model.params[i].free;
    }
    set_mlmt_info(&collated, &model, false);
    PsychSetSimplexSizes(&collated, model.shape, p, false);
    EXPECT_NEAR(gPsychSimplexSizes[0], 0.039587, 1e-6);
    EXPECT_NEAR(gPsychSimplexSizes[1], -0.38652, 1e-5);
    EXPECT_EQ(gPsychSimplexSizes[2], 0.004);
    EXPECT_EQ(gPsychSimplexSizes[3], 0.004);

    gEvaluations = 0;
    const int16_t count = SimplexSearch(4, p, free, gPsychSimplexSizes, CountingObjective);
    EXPECT_EQ(count, 87);
    EXPECT_EQ(gEvaluations, 91);
    EXPECT_NEAR(p[0], 3.068358, 1e-6);
    EXPECT_NEAR(p[1], 4.009610, 1e-6);
    EXPECT_EQ(p[2], 0.5);
    EXPECT_NEAR(p[3], 3.098175e-07, 1e-12);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(ReferenceFit, FitPsychometricFunctionReproducesTheSelfTestReference) {
  auto r = EngineCall([] {
    DataSet* data =
        ConstructDataSet(8, 1, kSelfTestData, kSelfTestData + 8, kSelfTestData + 16, nullptr,
                         nullptr, "data matrix");
    Model model = SelfTestModel();
    double out[4];
    ASSERT_EQ(FitPsychometricFunction(data, &model, out, false), 0);
    const double reference[4] = {3.06836, 4.00961, 0.5, 3.09818e-07};
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(model.params[i].name);
      EXPECT_EQ(out[i], model.params[i].fitted);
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
