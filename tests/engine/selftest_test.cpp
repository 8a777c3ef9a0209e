// The self test reached through the entry point with the single argument "-t".
#include <cstdio>

#include "engine/version.h"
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
// of its reference.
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
  for (int i = 0; i < 4; i++)
    EXPECT_LE(std::fabs(fitted[i] - reference[i]) * 100 / reference[i], 0.1) << "parameter " << i;
}

}  // namespace
}  // namespace kelvora::enginetest
