// The initial guess: its data checks, the transformed regression and its fallback, the grid.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fit_support.h"

namespace kelvora::fittest {
namespace {

TEST(GuessParams, DataErrors) {
  // Each row feeds one data set to GuessParams and names the exact error text expected. Where a
  // row breaks more than one rule, the text also pins the order of the checks: 3.5 right in the
  // second block must be reported although the third block has no trials at all.
  struct Row {
    const char* name;
    ShapeFunction shape;
    std::vector<double> x, right, wrong;
    // Put in front of the message unchanged, so the caller supplies its own separator, as in "run
    // 3: ".
    const char* context;
    std::string message;
  } rows[] = {
      {"no blocks", VekLogistic, {}, {}, {}, "", "data set contains no points!!"},
      {"no blocks, with context", VekLogistic, {}, {}, {}, "run 3: ",
       "run 3: data set contains no points!!"},
      {"non-integer before a later empty block", VekLogistic, {1, 2, 3}, {3, 3.5, 0}, {1, 1, 0},
       "", "data set contains illegal non-integer numbers of correct or incorrect trials"},
      {"negative", VekLogistic, {1, 2}, {3, 4}, {1, -1}, "",
       "data set contains illegal negative numbers of correct or incorrect trials"},
      {"empty block", VekLogistic, {1, 2}, {3, 0}, {1, 0}, "",
       "data set contains points with 0 observations"},
      {"unsorted", VekLogistic, {1, 3, 2}, {1, 2, 3}, {3, 2, 1}, "",
       "data set must be sorted before being passed to GuessParams()"},
      {"Weibull below 0", VekWeibull, {-1, 1, 2}, {1, 2, 3}, {3, 2, 1}, "",
       "received illegal x values for use with Weibull function"},
      {"Weibull falling", VekWeibull, {1, 2, 3, 4}, {18, 12, 6, 2}, {2, 8, 14, 18}, "",
       "cannot estimate a legal slope parameter for the Weibull function:\napparent negative "
       "slope"},
      {"flat at one half", VekLogistic, {1, 2, 3}, {5, 5, 5}, {5, 5, 5}, "",
       "transformed regression failed"},
      // x = 0 is a legal Weibull stimulus but not a legal Weibull threshold.
      {"Weibull, the only block at 0", VekWeibull, {0}, {53}, {57}, "",
       "transformed regression failed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A call per row gives every row a freshly reset engine, and an engine error ends only this
    // call: it comes back in r, and the loop goes on to the next row.
    auto r = EngineCall([&] {
      Model m = MakeModel(row.shape, 1);
      FixParam(&m, 2, 0);
      FixParam(&m, 3, 0);
      DataSet* d = MakeData(row.x, row.right, row.wrong);
      GuessParams(d, &m, row.context);
    });
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, row.message);
  }
}

TEST(GuessParams, TailDriftAgainstTheGradientAndExclusivePriors) {
  auto drift = EngineCall([] {
    Model m = MakeModel(VekLogistic, 1);
    const double limits[2] = {0, 0.2};
    SetPrior(&m.tailDriftPrior, FlatPrior, 2, limits);
    // The proportions rise from 0.1 to 0.9, so performance should leave chance above x = 2. The
    // block at x = 1 therefore lies on the wrong side, which makes the tail drift prior
    // meaningless for these data.
    m.xAtChance = 2;
    GuessParams(MakeData({1, 2, 3, 4}, {2, 6, 12, 18}, {18, 14, 8, 2}), &m, "");
  });
  EXPECT_TRUE(drift.failed);
  EXPECT_EQ(drift.error,
            "tail drift limitation is inappropriate for the data:\nthere are data the wrong side "
            "of x_at_chance, judging from their overall gradient");

  // alpha must lie in [100, 101] while the threshold (= alpha here) must lie in [0, 1].
  auto exclusive = EngineCall([] {
    Model m = MakeModel(VekLogistic, 1);
    const double far[2] = {100, 101}, near[2] = {0, 1};
    // Either prior could be met alone. The failure comes from the pair, because a logistic has F =
    // 0.5 exactly at alpha.
    SetPrior(&m.params[0].prior, FlatPrior, 2, far);
    SetPrior(&m.shiftPrior, FlatPrior, 2, near);
    GuessParams(MakeData({1, 2, 3, 4}, {2, 6, 12, 18}, {18, 14, 8, 2}), &m, "");
  });
  EXPECT_TRUE(exclusive.failed);
  EXPECT_EQ(exclusive.error,
            "guess procedure failed to find an approximate parameter set:\npossibly the "
            "user-supplied Bayesian priors constrain the fit\ntoo tightly for these data, or the "
            "priors may be mutually exclusive");
}

TEST(GuessParams, WritesStartValuesOnlyAndKeepsTheCallersFlags) {
  auto r = EngineCall([] {
    Model m = MakeModel(VekLogistic, 1);
    const double limits[2] = {0, 0.1};
    SetPrior(&m.params[3].prior, FlatPrior, 2, limits);
    // Neither number is among the guess settings of MakeModel, so finding them again in value
    // below shows that the caller's estimates were used. Lambda's 0.03 also respects its prior on
    // [0, 0.1].
    m.guess.estimateGamma = 0.02;
    m.guess.estimateLambda = 0.03;
    DataSet* d = MakeData({1, 2, 3, 4}, {2, 6, 12, 18}, {18, 14, 8, 2});
    GuessParams(d, &m, "");
    // GuessParams hands over its result in value. The fitted fields, which MagicMesh uses for its
    // own result, must still be NaN afterwards, and no parameter may stay fixed.
    for (int i = 0; i < 4; i++) {
      EXPECT_TRUE(m.params[i].free) << i;
      EXPECT_TRUE(std::isnan(m.params[i].fitted)) << i;
    }
    EXPECT_EQ(m.params[2].value, 0.02);
    EXPECT_EQ(m.params[3].value, 0.03);
    EXPECT_NE(m.params[3].prior.fn, nullptr);
    // The proportions 0.1, 0.3, 0.6 and 0.9 cross one half between x = 2 and x = 3. A start value
    // need only be near the optimum, hence the wide tolerance.
    EXPECT_NEAR(m.params[0].value, 2.5, 0.3);
    EXPECT_GT(m.params[1].value, 0);
    EXPECT_FALSE(m.shiftSlopeForm);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(GuessParams, FixedShiftGivesStartValuesInAlphaBetaForm) {
  auto r = EngineCall([] {
    for (bool logSlopes : {false, true}) {
      SCOPED_TRACE(logSlopes ? "log slopes" : "linear slopes");
      Model m = MakeModel(VekWeibull, 2);
      m.logSlopes = logSlopes;
      FixParam(&m, 2, 0.5);
      m.fixShift = 2.8;
      FixParam(&m, 0, 2.8);
      // On entry params[0] holds the threshold 2.8, not alpha. On return the values must be alpha
      // and beta, which is why they can go straight into ThresholdAndSlope below.
      m.shiftSlopeForm = true;
      DataSet* d = MakeData({1, 2, 3, 4}, {11, 14, 19, 24}, {9, 6, 1, 0});
      GuessParams(d, &m, "");
      const double p[4] = {m.params[0].value, m.params[1].value, m.params[2].value,
                           m.params[3].value};
      double t, s;
      ThresholdAndSlope(VekWeibull, p, 0.5, &t, &s, VALUE, logSlopes);
      EXPECT_NEAR(t, 2.8, 1e-12);
      EXPECT_GT(s, 0);
      // A Weibull reaches F = 0.5 at alpha * (ln 2)^(1 / beta), so alpha exceeds the threshold for
      // a positive beta. With beta = 3 a threshold of 2.8 would mean alpha = 2.8 / 0.885, about
      // 3.16.
      EXPECT_NE(m.params[0].value, 2.8);  // alpha, not the threshold
    }
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// Stimulus values 4.9e-324 apart make the steepest slope worth searching, 2 / spacing,
// infinite: a clear refusal, never the grid's internal fault.
TEST(GuessParams, SearchRangeThatIsNotFiniteIsRefused) {
  auto r = EngineCall([&] {
    Model m = MakeModel(VekLinear, 2);
    FixParam(&m, 2, 0.5);
    FixParam(&m, 3, 0);
    m.fixShift = 1.5;
    // 4.9e-324 is the smallest positive double, so the x values still count as distinct and
    // sorted, but 2 divided by it exceeds the largest double, about 1.8e308.
    GuessParams(MakeData({0, 4.9e-324, 1, 2}, {20, 24, 30, 38}, {20, 16, 10, 2}), &m, "");
  });
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.error, "the stimulus values of the data set give slope no finite range to search");
}

// In shift/slope form a range that collapses to one value holds that coordinate fixed, as
// it does in alpha/beta form: one stimulus level with a fixed slope leaves the threshold
// nowhere else to go. (x = 0.1 with 3 trials: the weighted mean of x rounds away from 0.1,
// so the raw line through the single block has a finite slope and the regression passes.)
TEST(GuessParams, CollapsedShiftRangeIsHeldFixed) {
  auto r = EngineCall([] {
    Model m = MakeModel(VekLinear, 4);
    FixParam(&m, 2, 0.25);
    FixParam(&m, 3, 0);
    // Only fixSlope carries the constraint here: beta stays free and shiftSlopeForm stays false,
    // yet the slope must come out as 2.
    m.fixSlope = 2;
    GuessParams(MakeData({0.1}, {3}, {0}), &m, "");
    const double p[4] = {m.params[0].value, m.params[1].value, 0.25, 0};
    double t, s;
    ThresholdAndSlope(VekLinear, p, 0.5, &t, &s, VALUE, false);
    EXPECT_EQ(t, 0.1);
    EXPECT_NEAR(s, 2, 1e-12);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// Points computed from a known curve fall on a straight line once the asymptotes and the shape are
// undone, so the regression must return the curve's own parameters whatever the weights nT. For
// the logistic row at x = 2.4, F = 0.6457, and its logit is again (2.4 - 2.1) / 0.5 = 0.6.
TEST(TransformedRegression, RecoversExactCurves) {
  const double xs[6] = {0.6, 1.1, 1.7, 2.4, 3.0, 3.9};
  const double nT[6] = {10, 20, 30, 30, 20, 10};
  struct Row {
    const char* name;
    ShapeFunction shape;
    double alpha, beta, gamma, lambda;
  } rows[] = {
      {"logistic", VekLogistic, 2.1, 0.5, 0, 0},
      {"cumulative Gaussian", VekCumulativeGaussian, 2.0, 0.8, 0.1, 0.02},
      {"Gumbel", VekGumbel, 2.4, 0.6, 0.5, 0.01},
      {"Weibull", VekWeibull, 2.2, 3.5, 0.5, 0},
      {"linear", VekLinear, 2.2, 0.25, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = EngineCall([&] {
      double pHat[6];
      for (int j = 0; j < 6; j++)
        pHat[j] = row.gamma + (1 - row.gamma - row.lambda) *
                                  row.shape(0, xs[j], row.alpha, row.beta, solve, F);
      double a = 0, b = 0;
      TransformedRegression(6, xs, pHat, nT, row.shape, &a, &b, row.gamma, row.lambda, "");
      EXPECT_NEAR(a, row.alpha, 1e-6);
      EXPECT_NEAR(b, row.beta, 1e-6);
      // No data set is built in this call, so a block still allocated here would be working
      // storage the regression had failed to release.
      EXPECT_FALSE(ReportBlocks());
    });
    EXPECT_FALSE(r.failed) << r.error;
  }
}

TEST(TransformedRegression, FallsBackToTheRawLineNearOneHalf) {
  auto r = EngineCall([] {
    const double x[5] = {1, 2, 3, 4, 5};
    const double pHat[5] = {0.46, 0.45, 0.52, 0.53, 0.55};
    const double nT[5] = {10, 20, 30, 20, 10};
    // Weighted least squares by hand: slope sum w (x - mx)(y - my) / sum w (x - mx)^2.
    double W = 0, mx = 0, my = 0, sxy = 0, sxx = 0;
    for (int j = 0; j < 5; j++) {
      W += nT[j];
      mx += nT[j] * x[j];
      my += nT[j] * pHat[j];
    }
    mx /= W;
    my /= W;
    for (int j = 0; j < 5; j++) {
      sxy += nT[j] * (x[j] - mx) * (pHat[j] - my);
      sxx += nT[j] * (x[j] - mx) * (x[j] - mx);
    }
    // With these numbers mx = 3, my = 0.5033, sxy = 3.4 and sxx = 120, so the slope is 0.02833 and
    // the line crosses 0.5 at t = 2.882. The fallback steepens the raw slope five times, to s =
    // 0.1417, which gives beta = 1.765.
    const double slope = sxy / sxx, intercept = my - slope * mx;
    const double t = (0.5 - intercept) / slope, s = 5 * slope;
    double a, b;
    TransformedRegression(5, x, pHat, nT, VekLogistic, &a, &b, 0, 0, "");
    // The logistic through threshold t with slope s at F = 0.5: alpha = t, beta = 1 / (4 s).
    EXPECT_NEAR(a, t, 1e-9);
    EXPECT_NEAR(b, 0.25 / s, 1e-9);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// Only searched coordinates use up a digit. Index 7 has digits 1 and 2: the first puts coordinate
// 0 halfway along [0, 1], the second puts coordinate 2 at the upper end of [100, 200]. Coordinates
// that are not searched keep what the caller stored, here -7.
TEST(MagicMeshPoint, DigitsInBaseRLeastSignificantFirst) {
  const double lo[4] = {0, 10, 100, -1}, hi[4] = {1, 20, 200, 1};
  const bool searched[4] = {true, false, true, false};
  double out[4] = {-7, -7, -7, -7};
  MagicMeshPoint(7, 3, out, searched, lo, hi);  // 7 = 1 + 2 * 3
  EXPECT_EQ(out[0], 0.5);
  EXPECT_EQ(out[1], -7);
  EXPECT_EQ(out[2], 200);
  EXPECT_EQ(out[3], -7);
}

// The test functions count their calls in the int their context points at.
int& CallCount(void* context) { return *static_cast<int*>(context); }

// The minimum at (1.234, -0.77) is not on the first grid, so only repeated zooming can come close
// to it.
double MeshBowl(const double* p, void* context) {
  CallCount(context)++;
  return (p[0] - 1.234) * (p[0] - 1.234) + 3 * (p[1] + 0.77) * (p[1] + 0.77);
}
double MeshInfinite(const double*, void* context) {
  CallCount(context)++;
  return INF;
}
// The minimum moves after the first scan of 5 points: the zoomed window must grow towards it.
double MeshMoving(const double* p, void* context) {
  // The counter rises before the comparison, so calls 1 to 5 see the minimum at 5 and later ones
  // see it at 9.
  return ++CallCount(context) <= 5 ? (p[0] - 5) * (p[0] - 5) : (p[0] - 9) * (p[0] - 9);
}

Model MeshModel(int nFree) {
  Model m = MakeModel(VekLogistic, 1);
  // The first nFree parameters stay free. The tests give a fixed parameter equal entries in lo and
  // hi, matching the value set here: 1 for beta, 0 for the others.
  for (int i = nFree; i < 4; i++) FixParam(&m, static_cast<int16_t>(i), i == 1 ? 1 : 0);
  return m;
}

TEST(MagicMesh, ZoomsOntoTheMinimum) {
  auto r = EngineCall([] {
    Model m = MeshModel(2);
    double lo[4] = {-10, -5, 0, 0}, hi[4] = {10, 5, 0, 0};
    int calls = 0;
    MagicMesh(&m, 11, 10, lo, hi, MeshBowl, &calls);
    EXPECT_EQ(calls, 10 * 121);
    // Ten zooms by a factor of 5 leave a window of 20 / 5^10 around the best point.
    EXPECT_NEAR(m.params[0].fitted, 1.234, 1e-5);
    EXPECT_NEAR(m.params[1].fitted, -0.77, 1e-5);
    EXPECT_EQ(m.params[2].fitted, 0);
    // MagicMesh narrows the caller's lo and hi in place, so they must be set anew before another
    // search.
    EXPECT_LT(hi[0] - lo[0], 1e-5);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MagicMesh, WindowGrowsWithoutUsingUpAZoom) {
  auto r = EngineCall([] {
    Model m = MeshModel(1);
    double lo[4] = {0, 1, 0, 0}, hi[4] = {10, 1, 0, 0};
    int calls = 0;
    // The first scan visits 0, 2.5, 5, 7.5 and 10 and settles on 5. The window then has to move
    // out towards 9, and that extra pass must not cost one of the 3 zooms.
    MagicMesh(&m, 5, 3, lo, hi, MeshMoving, &calls);
    EXPECT_EQ(calls, 5 * 4);  // 3 zooms and 1 growing pass
    EXPECT_NEAR(m.params[0].fitted, 9, 0.2);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MagicMesh, AllInfiniteZoomsAroundTheCentre) {
  auto r = EngineCall([] {
    Model m = MeshModel(2);
    double lo[4] = {1, 2, 0, 0}, hi[4] = {3, 6, 0, 0};
    int calls = 0;
    MagicMesh(&m, 5, 3, lo, hi, MeshInfinite, &calls);
    EXPECT_EQ(calls, 3 * 25);
    // With no finite value there is no best point, so the result is the middle of each starting
    // range: 2 for [1, 3] and 4 for [2, 6].
    EXPECT_EQ(m.params[0].fitted, 2);
    EXPECT_EQ(m.params[1].fitted, 4);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MagicMesh, GridsBeyond65535PointsAreCountedIn32Bits) {
  auto r = EngineCall([] {
    Model m = MeshModel(2);
    double lo[4] = {-10, -5, 0, 0}, hi[4] = {10, 5, 0, 0};
    int calls = 0;
    MagicMesh(&m, 300, 3, lo, hi, MeshBowl, &calls);  // 90000 points per pass
    // In 16 bits, 90000 would wrap to 24464 and most of the grid would go unvisited.
    EXPECT_EQ(calls, 3 * 90000);
    EXPECT_NEAR(m.params[0].fitted, 1.234, 1e-3);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MagicMesh, EmptyRangeOfAFreeParameterIsAnInternalFault) {
  auto r = EngineCall([] {
    Model m = MeshModel(2);
    // Alpha is free but its range is the single point 1. MagicMesh refuses this, so a caller whose
    // range collapses must fix the parameter first.
    double lo[4] = {1, -5, 0, 0}, hi[4] = {1, 5, 0, 0};
    int calls = 0;
    MagicMesh(&m, 5, 3, lo, hi, MeshBowl, &calls);
  });
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.error, "MagicMesh() received illegal parameter limits [1, 1] for alpha");
}

}  // namespace
}  // namespace kelvora::fittest
