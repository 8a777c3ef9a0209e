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
      CalibratedLimits(clims, sim, shares, 2, 0, levels, 3);
      for (int j = 0; j < 3; j++) {
        const double got = *At(clims, j, 0);
        EXPECT_NEAR(got, row.expected[j], 1e-12) << "level " << levels[j];
        EXPECT_EQ(*At(clims, j, 1), 7) << "a quantity that does not vary";
      }
    });
    EXPECT_FALSE(r.failed) << r.error;
  }
}

}  // namespace
}  // namespace kelvora::statstest
