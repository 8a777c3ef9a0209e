// Inputs found by fuzzing that still end in the internal-fault banner instead of a message
// for the user. Disabled until the code they reach is mended; run them with
// --gtest_also_run_disabled_tests. None may reach the banner; a refusal must say why.
#include <gtest/gtest.h>

#include "battery_support.h"

namespace kelvora::battery {
namespace {

TEST(OpenFindings, DISABLED_EndWithAMessageForTheUser) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  const std::vector<BadInput> rows = {
      // The layout is guessed only from proportions and trials; counts correct and wrong
      // without MATRIX_FORMAT reach the guess's internal fault.
      {"column counts without a layout", Source::TextOnly,
       "#DATA_X 1 2 3\n#DATA_RIGHT 5 6 7\n#DATA_WRONG 5 4 3", {}, "", ""},
      {"wrong counts alone", Source::TextOnly, "#DATA_X 1 2 3\n#DATA_WRONG 5 4 3", {}, "", ""},
      // A generating threshold of 0 is a legal Weibull x but not a legal Weibull threshold:
      // the start of the refits hands alpha = 0 to the Weibull's solver. (Starting from the
      // approximating fit instead, as for a negative threshold, would run the job.)
      {"Weibull refits from a generating threshold of 0", Source::WithData,
       "#SHAPE weibull\n#GEN_SHAPE logistic\n#GEN_PARAMS 0 1 0.5 0\n#RUNS 2", {}, "", ""},
  };
  for (const BadInput& row : rows) {
    SCOPED_TRACE(row.name);
    embedded::CallResult r = CallRow(row);
    EXPECT_EQ(r.console.find("internal bug"), std::string::npos) << r.error;
    if (r.failed) {
      EXPECT_FALSE(r.error.empty());
    }
  }
  embedded::clearWorkspace();
}

}  // namespace
}  // namespace kelvora::battery
