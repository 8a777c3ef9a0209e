// Calibrated limits from the shares of the double bootstrap: uniform shares leave the
// percentile limits as they are, shifted shares move them by the percentile rule, and
// quantities that do not vary keep their percentile limits.
#include "stats/calibration.h"

#include "stats/elements.h"
#include "stats_support.h"

namespace kelvora::statstest {
namespace {

using stats_detail::At;

TEST(CalibratedLimits, FollowTheQuantilesOfTheShares) {
  const double levels[3] = {0.2, 0.5, 0.8};
  struct Row {
    const char* name;
    double (*share)(int run);  // run 0..9; the tenth row's share only where it is a number
    double expected[3];
  };
  const Row rows[] = {
      // u = r / 10: the calibrated level is the nominal one.
      {"uniform", [](int r) { return r < 9 ? (r + 1) / 10.0 : NaN; }, {2, 5, 8}},
      // u = r / 20: every level halved, 0.5 -> 0.25 -> position 1.5 -> 2.5.
      {"shifted", [](int r) { return r < 9 ? (r + 1) / 20.0 : NaN; }, {1, 2.5, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = EngineCall([&] {
      // Ten runs: 1..9 and a failed refit (NaN), which counts for neither.
      matrix* sim = Allocated(10, 2);
      matrix* clims = Allocated(3, 2);
      double shares[20];
      for (int run = 0; run < 10; run++) {
        *At(sim, run, 0) = run < 9 ? run + 1 : NaN;
        *At(sim, run, 1) = 7;  // a fixed parameter
        shares[run * 2] = row.share(run);
        shares[run * 2 + 1] = 1;
      }
      CalibratedLimits({clims, nullptr, nullptr}, sim, shares, nullptr, 2, 0, levels, 3);
      for (int j = 0; j < 3; j++) {
        const double got = *At(clims, j, 0);
        EXPECT_NEAR(got, row.expected[j], 1e-12) << "level " << levels[j];
        EXPECT_EQ(*At(clims, j, 1), 7) << "a quantity that does not vary";
      }
    });
    EXPECT_FALSE(r.failed) << r.error;
  }
}

// Shares piled up at one end give a calibrated level beyond the runs: the limit is the
// extreme simulation, the level is kept beside it, and the censored shares are counted.
TEST(CalibratedLimits, BeyondTheRunsTakeTheExtremeSimulation) {
  const double levels[2] = {0.023, 0.977};
  auto r = EngineCall([&] {
    matrix* sim = Allocated(9, 1);
    matrix* clims = Allocated(2, 1);
    matrix* clevels = Allocated(2, 1);
    matrix* censored = Allocated(1, 1);
    double shares[9], flags[9];
    for (int run = 0; run < 9; run++) {
      *At(sim, run, 0) = run + 1;
      // Every inner share at the corrected floor 0.5 / (R2 + 1) of R2 = 99 inner runs but one.
      shares[run] = run < 8 ? 0.005 : 0.5;
      flags[run] = run < 8 ? 1 : 0;
    }
    CalibratedLimits({clims, clevels, censored}, sim, shares, flags, 1, 0, levels, 2);
    EXPECT_EQ(*At(clims, 0, 0), 1) << "level 0.005 is below 1/(9+1): the lowest simulation";
    EXPECT_EQ(*At(clevels, 0, 0), 0.005);
    EXPECT_EQ(*At(clevels, 1, 0), 0.5) << "0.977 is beyond 9 shares: the highest share";
    EXPECT_EQ(*At(clims, 1, 0), 5);
    EXPECT_EQ(*At(censored, 0, 0), 8);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

}  // namespace
}  // namespace kelvora::statstest
