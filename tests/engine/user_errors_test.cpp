// Mistakes in a job are the user's to mend: they end with a message, never with the banner
// that asks for a bug report.
#include "engine_support.h"

namespace kelvora::enginetest {
namespace {

TEST_F(EngineTest, ColumnsThatAllowNoLayoutGuessAreAUserError) {
  for (const char* prefs : {"#data_x 1 2 3\n#data_right 5 6 7\n#data_wrong 5 4 3\n",
                            "#data_x 1 2 3\n#data_wrong 5 4 3\n"}) {
    SCOPED_TRACE(prefs);
    embedded::CallResult r = Call({embedded::makeString(prefs)}, 1);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "for ConstructDataSet() to guess format, data must be supplied in x,y and n");
    EXPECT_FALSE(Contains(r.console, "internal bug")) << r.console;
  }
}

TEST_F(EngineTest, WeibullRefitsStartFromAnApproximationWhenTheThresholdIsNoLegalAlpha) {
  // The logistic's threshold 0 is a legal Weibull x, but no Weibull threshold can be 0.
  embedded::CallResult r = Job(
      "#shape Weibull\n#gen_shape logistic\n#gen_params 0 1 0.5 0\n#runs 2\n#random_seed 1\n"
      "#verbose false\n");
  EXPECT_FALSE(Contains(r.console, "internal bug")) << r.console << r.error;
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_EQ(Dims(r.outputs[2]), (std::vector<size_t>{2, 4}));
}

}  // namespace
}  // namespace kelvora::enginetest
