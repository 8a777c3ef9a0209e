// Why a limit is NaN: the reasons the tables and the summary give.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "jobs/nan_reasons.h"

namespace kelvora::jobs {
namespace {

// Every NaN limit has its reason, by the percentile rule's range 1 / (m + 1) .. m / (m + 1).
TEST(NanReasons, LimitsBeyondTheRunsAndWithoutTerms) {
  const double nan = std::nan("");
  const std::vector<double> runs39(39, 1.0), none;
  std::vector<double> half(39, 1.0);
  for (size_t r = 0; r < 20; ++r) half[r] = nan;  // 19 refits gave a value
  const std::vector<double> failed(10, nan);
  const struct {
    double value, level;
    bool bca;
    LimitInputs in;
    NanReason reason;
    const char* text;
  } cases[] = {
      {1.0, 0.023, false, {1, runs39.data(), 39, 0, 0}, NanReason::kNone, ""},
      {nan, 0.023, false, {1, runs39.data(), 39, 0, 0}, NanReason::kBeyondRuns,
       "level 0.023 beyond what 39 runs resolve"},
      {nan, 0.04, false, {1, half.data(), 39, 0, 0}, NanReason::kBeyondRuns,
       "level 0.04 beyond what 19 runs resolve"},  // 1 / (19 + 1) = 0.05: failed refits do not count
      {nan, 0.5, false, {1, none.data(), 0, nan, nan}, NanReason::kNoRuns,
       "no bootstrap runs (#runs 0)"},
      {nan, 0.5, false, {1, failed.data(), 10, nan, nan}, NanReason::kRefitsFailed,
       "refits failed: none of 10 gave a value"},
      {nan, 0.5, false, {nan, runs39.data(), 39, 0, 0}, NanReason::kNoEstimate,
       "no estimate to bootstrap"},
      {nan, 0.159, true, {1, runs39.data(), 39, -INFINITY, 0}, NanReason::kBcaUndefined,
       "BCa terms undefined: the estimate sits on a bound (every refit on one side of it)"},
      // z0 = 1.5 moves level 0.977 to Phi(1.5 + 3.495) = 0.99999..., beyond 39/40.
      {nan, 0.977, true, {1, runs39.data(), 39, 1.5, 0}, NanReason::kBeyondRuns,
       "corrected level 1 beyond what 39 runs resolve"},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(LimitReason(c.value, c.level, c.bca, c.in, &text), c.reason) << c.text;
    EXPECT_EQ(text, c.text);
  }
  NanNotes notes;
  notes.Add(NanReason::kBeyondRuns, "quant_0.023");
  notes.Add(NanReason::kNone, "sd");
  notes.Add(NanReason::kBcaUndefined, "lims_0.023");
  notes.Add(NanReason::kBeyondRuns, "quant_0.977");
  EXPECT_EQ(notes.Text(), "beyond-runs: quant_0.023, quant_0.977; bca-undefined: lims_0.023");
}

// A bootstrap-t limit reads the t values that are numbers: none where the information is
// singular, fewer than the refits where some refits' information is.
TEST(NanReasons, BootstrapTLimitsReadTheValuesThatAreNumbers) {
  const double nan = std::nan("");
  const std::vector<double> runs39(39, 1.0), singular(39, nan);
  std::vector<double> some(39, 1.0);
  for (size_t r = 0; r < 20; ++r) some[r] = nan;  // 19 values
  const LimitInputs in{1, runs39.data(), 39, 0, 0};
  const struct {
    double value, level;
    const double* t;
    NanReason reason;
    const char* text;
  } cases[] = {
      {1.0, 0.023, some.data(), NanReason::kNone, ""},
      {nan, 0.5, singular.data(), NanReason::kSingularInformation,
       "no bootstrap-t values: the Fisher information is singular at the estimate or at every "
       "refit"},
      {nan, 0.5, nullptr, NanReason::kSingularInformation,
       "no bootstrap-t values: the Fisher information is singular at the estimate or at every "
       "refit"},
      {nan, 0.96, some.data(), NanReason::kBeyondRuns,
       "level 0.96 beyond what 19 bootstrap-t values resolve"},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(BootstrapTReason(c.value, c.level, c.t, in, &text), c.reason) << c.text;
    EXPECT_EQ(text, c.text);
  }
  std::string text;
  EXPECT_EQ(BootstrapTReason(nan, 0.5, singular.data(), {1, nullptr, 0, 0, 0}, &text),
            NanReason::kNoRuns);
  EXPECT_EQ(ReasonCode(NanReason::kSingularInformation), std::string("singular-information"));
}

// A level of psi out of the fit's reach, or out of every refit's, is said to be so; runs out
// of its reach whose refit worked are counted, failed refits are not.
TEST(NanReasons, LevelsOfPsiOutOfReach) {
  const double nan = std::nan("");
  const std::vector<double> alpha = {1, 1, nan, 1}, some = {2, nan, nan, 3}, none(4, nan);
  std::string text;
  LimitInputs fit{nan, some.data(), 4, nan, nan};
  AddPsiLevel(&fit, 0.4, 0.5, 0.02, alpha.data());
  EXPECT_EQ(LimitReason(nan, 0.5, false, fit, &text), NanReason::kOutsidePsi);
  EXPECT_EQ(text, "level 0.4 outside the fitted psi range [0.5, 0.98]");
  LimitInputs runs{2.5, none.data(), 4, 0, 0};
  AddPsiLevel(&runs, 0.97, 0.5, 0.02, alpha.data());
  EXPECT_EQ(runs.unreached, 3u);
  EXPECT_EQ(LimitReason(nan, 0.5, true, runs, &text), NanReason::kOutsidePsi);
  EXPECT_EQ(text, "level 0.97 outside the refitted psi range in every run");
  EXPECT_EQ(UnreachedText(runs), "");
  LimitInputs partly{2.5, some.data(), 4, 0, 0};
  AddPsiLevel(&partly, 0.97, 0.5, 0.02, alpha.data());
  EXPECT_EQ(UnreachedText(partly),
            "level 0.97 outside the refitted psi range in 1 of 4 runs: the limits rest on the 2 "
            "that reach it");
  EXPECT_STREQ(ReasonCode(NanReason::kOutsidePsi), "outside-psi-range");
}

}  // namespace
}  // namespace kelvora::jobs
