// Estimates on a bound of their prior: which count, what the flag says, and where it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "jobs/bounds.h"
#include "jobs/summary.h"

namespace kelvora::jobs {
namespace {

TEST(Bounds, WithinOnePercentOfThePriorsWidth) {
  const double nan = std::nan("");
  const struct {
    double value, lower, upper;
    const char* side;
  } cases[] = {
      {0.05, 0, 0.05, "upper"},       {0.0496, 0, 0.05, "upper"},  // 4e-4 < 5e-4 inside
      {0.0494, 0, 0.05, ""},          {0.0, 0, 0.05, "lower"},
      {2e-5, 0, 0.05, "lower"},       {0.025, 0, 0.05, ""},
      {2.99, 1, 3, "upper"},          {2.97, 1, 3, ""},           {0.01, nan, nan, ""},  // no bounded prior
      {nan, 0, 0.05, ""},  // no estimate
  };
  for (const auto& c : cases)
    EXPECT_EQ(AtBound(c.value, c.lower, c.upper), c.side) << c.value << " in [" << c.lower
                                                          << ", " << c.upper << "]";
}

TEST(Bounds, TheMessageNamesParameterBoundAndOption) {
  const double nan = std::nan("");
  const Bounds bounds = {{0.5, nan, 0, 0}, {4, nan, 0.05, 0.05}};
  const double est[4] = {4, 3, 0.05, 0};
  const std::vector<BoundFlag> flags = FlagBounds(bounds, est);
  ASSERT_EQ(flags.size(), 3u);
  EXPECT_EQ(BoundMessage(flags[0]),
            "alpha = 4 is on the upper bound 4 of its prior: #alpha_limits or #alpha_prior "
            "widens it");
  EXPECT_EQ(BoundMessage(flags[1]),
            "gamma = 0.05 is on the upper bound 0.05 of its prior: #gamma_limits or "
            "#gamma_prior widens it");
  EXPECT_EQ(BoundMessage(flags[2]),
            "lambda = 0 is on the lower bound 0 of its prior, the least a rate can be");
  EXPECT_TRUE(flags[0].widenable && flags[1].widenable);
  EXPECT_FALSE(flags[2].widenable);
}

// A yes/no task whose data go above 0.95 at the top and below 0.05 at the bottom: the
// default priors (flat on [0, 0.05]) hold the guess rate at 0.05 here; the summary says so and
// the warning names the option. Under a wider prior the same fit leaves the bound.
TEST(Bounds, SummaryAndWarningsOfAFitOnABound) {
  JobInput input;
  input.prefs = "#n_intervals 1\n#matrix_format xrn\n#runs 0";
  const std::vector<double> x = {1, 2, 3, 4, 5, 6}, right = {12, 14, 30, 62, 90, 99},
                            trials = {100, 100, 100, 100, 100, 100};
  input.rows = x.size();
  for (const auto* column : {&x, &right, &trials})
    input.data.insert(input.data.end(), column->begin(), column->end());
  JobInput wide = input;
  wide.prefs += "\n#gamma_limits 0 0.3";
  SummaryRequest request = AddSummaryKeys(&input);
  JobOutcome outcome = RunJob(input);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const std::vector<std::string> warnings = BoundWarnings(outcome, request);
  ASSERT_EQ(warnings.size(), 1u) << SummaryText(outcome, request);
  EXPECT_EQ(warnings[0].rfind("gamma = 0.0", 0), 0u) << warnings[0];  // 0.05 or just inside
  EXPECT_NE(warnings[0].find("upper bound 0.05 of its prior: #gamma_limits or #gamma_prior "
                             "widens it"),
            std::string::npos);
  EXPECT_NE(SummaryText(outcome, request).find("  " + warnings[0] + "\n"), std::string::npos);

  request = AddSummaryKeys(&wide);
  outcome = RunJob(wide);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  for (const std::string& w : BoundWarnings(outcome, request))
    EXPECT_EQ(w.find("gamma"), std::string::npos) << w;
}

}  // namespace
}  // namespace kelvora::jobs
