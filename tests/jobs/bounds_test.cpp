// Estimates on a bound of their prior: which count, what the flag says, and where it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/bounds.h"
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
  const std::vector<std::string> warnings = outcome.warnings;
  ASSERT_EQ(warnings.size(), 1u) << SummaryText(outcome, request);
  EXPECT_EQ(warnings[0].rfind("gamma = 0.0", 0), 0u) << warnings[0];  // 0.05 or just inside
  EXPECT_NE(warnings[0].find("upper bound 0.05 of its prior: #gamma_limits or #gamma_prior "
                             "widens it"),
            std::string::npos);
  EXPECT_NE(SummaryText(outcome, request).find("  " + warnings[0] + "\n"), std::string::npos);

  request = AddSummaryKeys(&wide);
  outcome = RunJob(wide);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  for (const std::string& w : outcome.warnings)
    EXPECT_EQ(w.find("gamma"), std::string::npos) << w;
}

// Data that step between two levels (every block at chance or at 0 below one x, at 1 above
// it): the likelihood rises without end as F steepens, the fit stops on the steepness guard,
// and the guard is flagged on beta's side of its range, with the option that bounds it. The
// guard is F rising from 1% to 99% over a tenth of the smallest step between the levels on
// the shape's linear axis: for the Weibull on log x, beta = (cloglog(0.99) - cloglog(0.01)) /
// (0.1 log 2); for the logistic on x, |beta| = 0.1 / (logit(0.99) - logit(0.01)).
TEST(Bounds, AFitOnTheSteepnessGuardIsFlagged) {
  const double weibull = (std::log(-std::log(0.01)) - std::log(-std::log(0.99))) /
                         (0.1 * std::log(2.0));
  const double logistic = 0.1 / (2 * std::log(99.0));
  const std::string stepUp = "1 0 30\n2 0 30\n3 0 30\n4 30 0\n5 30 0\n6 30 0";
  const std::string stepDown = "1 30 0\n2 30 0\n3 30 0\n4 0 30\n5 0 30\n6 0 30";
  const struct {
    const char* name;
    std::string prefs, data;
    double guard;
    bool upper;
    const char* option;
  } cases[] = {
      {"2AFC Weibull", "#shape Weibull\n#n_intervals 2",
       "1 15 15\n2 15 15\n4 15 15\n8 30 0\n16 30 0\n32 30 0", weibull, true, "beta"},
      {"yes/no logistic, rising", "#shape logistic\n#n_intervals 1", stepUp, logistic, false,
       "beta"},
      {"yes/no logistic, falling", "#shape logistic\n#n_intervals 1", stepDown, -logistic, true,
       "beta"},
      {"threshold fixed: the slope's options", "#shape logistic\n#n_intervals 1\n#fix_shift 3.5",
       stepUp, logistic, false, "slope"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JobInput input;
    input.prefs = c.prefs + "\n#runs 0\n#data\n" + c.data + "\n";
    const SummaryRequest request = AddSummaryKeys(&input);
    const JobOutcome outcome = RunJob(input);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const std::vector<BoundFlag> flags = BoundFlags(outcome, request);
    ASSERT_FALSE(flags.empty());
    const BoundFlag& beta = flags[0];
    EXPECT_EQ(beta.param, 1);
    EXPECT_TRUE(beta.guard);
    EXPECT_EQ(beta.upper, c.upper);
    EXPECT_NEAR(beta.bound, c.guard, 1e-9 * std::fabs(c.guard));
    EXPECT_NEAR(beta.value, c.guard, 1e-6 * std::fabs(c.guard));
    const std::string message = BoundMessage(beta);
    const std::string option = c.option;
    EXPECT_EQ(message.substr(message.find(" is on")),
              " is on the steepness guard " + message.substr(7, message.find(" is") - 7) +
                  ": the likelihood keeps rising as F steepens (the data step between two "
                  "stimulus levels); #" + option + "_limits or #" + option + "_prior bounds it");
    const std::vector<std::string> warnings = outcome.warnings;
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0], message);
    EXPECT_NE(SummaryText(outcome, request).find("  " + message + "\n"), std::string::npos);
  }
  // A prior on beta bounds the climb instead: the estimate is on the prior's bound, no guard.
  JobInput bounded;
  bounded.prefs = "#shape Weibull\n#n_intervals 2\n#beta_limits 1 40\n#runs 0\n#data\n"
                  "1 15 15\n2 15 15\n4 15 15\n8 30 0\n16 30 0\n32 30 0\n";
  const SummaryRequest request = AddSummaryKeys(&bounded);
  const JobOutcome outcome = RunJob(bounded);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const std::vector<std::string> warnings = outcome.warnings;
  ASSERT_EQ(warnings.size(), 1u) << SummaryText(outcome, request);
  EXPECT_EQ(warnings[0], "beta = 40 is on the upper bound 40 of its prior: #beta_limits or "
                         "#beta_prior widens it");
}

// A prior on the threshold or the slope at F = 0.5 (functions of alpha and beta) that holds
// the maximum on its bound: the fit converges there, and the flag names the quantity, its
// bound and its options, on alpha's row for the threshold and beta's for the slope.
TEST(Bounds, AFitOnABoundOfAThresholdOrSlopePriorIsFlagged) {
  const struct {
    const char* prefs;
    int param;
    const char* side;
    const char* message;
  } cases[] = {
      {"#slope_limits 0.05 0.15", 1, "upper",
       "the slope at F = 0.5 = 0.15 is on the upper bound 0.15 of its prior: #slope_limits or "
       "#slope_prior widens it"},
      {"#shift_limits 3.6 5", 0, "lower",
       "the threshold at F = 0.5 = 3.6 is on the lower bound 3.6 of its prior: #shift_limits or "
       "#shift_prior widens it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefs);
    JobInput input;
    input.prefs = std::string("#shape logistic\n#n_intervals 1\n#runs 0\n#write_converged c\n") +
                  c.prefs + "\n#data\n1 3 47\n2 6 44\n3 20 30\n4 38 12\n5 46 4\n6 49 1\n";
    const SummaryRequest request = AddSummaryKeys(&input);
    const JobOutcome outcome = RunJob(input);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const std::vector<BoundFlag> flags = BoundFlags(outcome, request);
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(flags[0].param, c.param);
    EXPECT_EQ(flags[0].upper, std::string(c.side) == "upper");
    const std::vector<std::string> warnings = outcome.warnings;
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0], c.message);
    const std::string summary = SummaryText(outcome, request);
    EXPECT_NE(summary.find(std::string("  ") + c.message + "\n"), std::string::npos);
    EXPECT_NE(summary.find("converged: the fit reached the maximum"), std::string::npos)
        << summary;
  }
}

// The guard's tolerance: 1% of its value, on its side only.
TEST(Bounds, WithinOnePercentOfTheGuard) {
  const double nan = std::nan("");
  Bounds b = {{nan, nan, nan, nan}, {nan, nan, nan, nan}};
  b.guardUpper[0] = 88.0;   // beta > 0: a Weibull's
  b.guardLower[1] = -0.5;   // beta < 0, steeper as it falls
  const struct {
    double beta;
    const char* side;
  } cases[] = {{88.0, "upper"}, {87.2, "upper"}, {87.0, ""}, {3.0, ""},
               {-0.5, "lower"}, {-0.504, "lower"}, {-0.4, ""}, {nan, ""}};
  for (const auto& c : cases) {
    const double est[4] = {3, c.beta, 0.5, 0};
    EXPECT_EQ(AtBound(b, est, 1), c.side) << c.beta;
  }
}

}  // namespace
}  // namespace kelvora::jobs
