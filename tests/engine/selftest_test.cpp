// The self test reached through the entry point with the single argument "-t".
#include <cstdio>

#include "engine/selftest.h"
#include "engine/version.h"
#include "model/prior.h"
#include "engine_support.h"

namespace kelvora::enginetest {
namespace {

TEST_F(EngineTest, SelfTestPrintsTheFullReportAndSucceeds) {
  embedded::CallResult r = Call({embedded::makeString("-t")}, 2);
  ASSERT_FALSE(r.failed) << r.error;
  const std::string& out = r.console;
  EXPECT_EQ(out.rfind("kelvora engine self test (engine version = " KELVORA_VERSION ")\n\n(1) ", 0), 0u) << out;
  EXPECT_TRUE(Contains(out, "Testing IEEE floating point behaviour of your compiled program.\n"));
  EXPECT_TRUE(Contains(out, "All further floating-point tests were successful.\n"));
  EXPECT_TRUE(Contains(out, "\n(2) Fitting Weibull function to standard 2AFC data...\n"));
  EXPECT_TRUE(Contains(out, "      initial guess : {a = "));
  EXPECT_TRUE(Contains(out, "  fitted parameters : {a = "));
  EXPECT_TRUE(Contains(out, "          should be : {a = 3.06836, b = 4.00961, g = 0.5, l = 3.09818e-07}\n\n"));
  EXPECT_FALSE(Contains(out, "Warning:"));
  EXPECT_FALSE(Contains(out, "Memory leak"));
  EXPECT_TRUE(Contains(out, "*** success! ***\n"));
  // No outputs beyond the empty slots, no workspace variable.
  for (mxArray* o : r.outputs) EXPECT_EQ(Elements(o), 0u);
  EXPECT_TRUE(embedded::variableNames().empty());
}

// The fitted line carries the values that the verdict is based on: each within 0.1 percent
// of its reference, and lambda, whose reference lies near the bound 0 of its prior, within
// 1e-6 (the fit reaches the bound: the reference itself is not the maximum).
TEST_F(EngineTest, SelfTestFitMatchesTheReference) {
  embedded::CallResult r = Call({embedded::makeString("-t")}, 0);
  ASSERT_FALSE(r.failed) << r.error;
  const std::string marker = "  fitted parameters : {";
  const size_t at = r.console.find(marker);
  ASSERT_NE(at, std::string::npos);
  double a, b, g, l;
  ASSERT_EQ(std::sscanf(r.console.c_str() + at + marker.size(), "a = %lg, b = %lg, g = %lg, l = %lg}",
                        &a, &b, &g, &l),
            4);
  const double reference[4] = {3.06836, 4.00961, 0.5, 3.09818e-07};
  const double fitted[4] = {a, b, g, l};
  for (int i = 0; i < 3; i++)
    EXPECT_LE(std::fabs(fitted[i] - reference[i]) * 100 / reference[i], 0.1) << "parameter " << i;
  EXPECT_EQ(l, 0.0);
}

TEST(SelfTestPasses, RelativeOrNearAPriorsEndAbsolute) {
  Prior lapse{};
  const double limits[2] = {0, 0.05};
  auto r = embedded::run([&] { SetPrior(&lapse, FlatPrior, 2, limits); });
  ASSERT_FALSE(r.failed) << r.error;
  const Prior none{};
  const struct {
    double fitted, reference;
    const Prior& prior;
    bool passes, absolute;
    double miss;
  } rows[] = {
      {3.0694, 3.06836, none, true, false, 0.033895},      // 0.034% out
      {3.0725, 3.06836, none, false, false, 0.134925},     // 0.13% out
      {0.0, 3.09818e-07, lapse, true, true, 3.09818e-07},  // on the bound, 1e-6 absolute
      {1.4e-6, 3.09818e-07, lapse, false, true, 1.090182e-06},
      {0.0, 3.09818e-07, none, false, false, 100},         // without a prior: relative
      {0.05, 0.0499995, lapse, true, true, 5e-07},          // near the upper end
      {NAN, 3.06836, none, false, false, NAN},
  };
  for (const auto& row : rows) {
    double miss;
    bool absolute;
    SCOPED_TRACE(::testing::Message() << row.fitted << " against " << row.reference);
    EXPECT_EQ(SelfTestPasses(row.fitted, row.reference, row.prior, &miss, &absolute), row.passes);
    EXPECT_EQ(absolute, row.absolute);
    if (std::isnan(row.miss))
      EXPECT_TRUE(std::isnan(miss));
    else
      EXPECT_NEAR(miss, row.miss, 1e-6 * std::max(1.0, row.miss));
  }
}

}  // namespace
}  // namespace kelvora::enginetest
