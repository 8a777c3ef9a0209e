// The five shapes: inversions, derivatives against finite differences, the dispatch chain,
// legality, the Weibull guard and the diagnostic listing.
#include <sstream>

#include "model_test_support.h"

namespace kelvora::model_test {
namespace {

// Global environments are set up once, before the first test, so the sinks are in place for the
// whole test program and not just for the tests below.
struct QuietHost : ::testing::Environment {
  void SetUp() override {
    embedded::setConsoleSink(nullptr);
    embedded::setWarningSink(nullptr);
  }
};
// Registration has to happen before the tests start, which the initialiser of a namespace-scope
// constant achieves. The test framework takes ownership of the object, so nothing here deletes it.
const auto* const kQuiet = ::testing::AddGlobalTestEnvironment(new QuietHost);

// Visits every (alpha, beta, x) of a shape's grid.
template <class Body>
void ForGrid(const ShapeCase& c, Body body) {
  for (double a : c.alphas)
    for (double b : c.betas)
      for (double k : c.ks) {
        // k is a position relative to the curve, turned into an x by the shape's own rule. One
        // list of positions thus serves each alpha and beta, where fixed x values could land on
        // the flat ends.
        const double x = c.xAt(a, b, k);
        SCOPED_TRACE(::testing::Message() << c.name << " alpha=" << a << " beta=" << b
                                          << " x=" << x);
        // Called while the trace is in scope, so a failure inside names its grid point. A failed
        // ASSERT in the body leaves just that call, and the loop goes on with the next point.
        body(a, b, x);
      }
}

// Levels of F, not of psi: no guess or lapse rate enters the shapes.
const std::vector<double> kLevels = {0.2, 0.5, 0.8};

TEST(ShapeFunctions, SolveInvertsF) {
  ExpectClean([] {
    for (const ShapeCase& c : Shapes()) {
      ShapeFunction f = c.fn;
      ForGrid(c, [&](double a, double b, double x) {
        const double y = f(0, x, a, b, solve, F);
        // Near 0 or 1 a tiny rounding error in y moves x a long way, so the tolerances below hold
        // only for grid points well inside the curve.
        ASSERT_GT(y, 0.01);
        ASSERT_LT(y, 0.99);
        EXPECT_CLOSE(f(y, 0, a, b, solve, X), x, 1e-9);
        // The argument being solved for is passed as 0, here and in the calls around this one, so
        // a function that merely echoed its input would fail. For the Weibull this also shows that
        // its guard skips the unknown argument.
        EXPECT_CLOSE(f(y, x, 0, b, solve, ALPHA), a, 1e-9);
        EXPECT_CLOSE(f(y, x, a, 0, solve, BETA), b, 1e-8);
        // The slope at the level reached at x is dF/dx there.
        EXPECT_CLOSE(f(y, 0, a, b, solve, DFDX), f(0, x, a, b, derivative, X), c.tol);
      });
    }
  });
}

TEST(ShapeFunctions, CurveFromThresholdAndSlope) {
  ExpectClean([] {
    for (const ShapeCase& c : Shapes()) {
      for (double y : {0.5, 0.8}) {
        SCOPED_TRACE(::testing::Message() << c.name << " y=" << y);
        // For GET_ALPHA and GET_BETA the alpha and beta slots carry a threshold and a slope, 3 and
        // 4. The logistic at y = 0.8 gives beta = 0.8 * 0.2 / 4 = 0.04 and alpha = 3 - 0.04 ln 4 =
        // 2.9445.
        const double a = c.fn(y, 0, 3, 4, solve, GET_ALPHA);
        const double b = c.fn(y, 0, 3, 4, solve, GET_BETA);
        EXPECT_CLOSE(c.fn(y, 0, a, b, solve, X), 3.0, 1e-12);
        EXPECT_CLOSE(c.fn(y, 0, a, b, solve, DFDX), 4.0, 1e-12);
      }
    }
  });
}

TEST(ShapeFunctions, DerivativesMatchDifferencesOfF) {
  ExpectClean([] {
    for (const ShapeCase& c : Shapes()) {
      ShapeFunction f = c.fn;
      ForGrid(c, [&](double a, double b, double x) {
        // Holds x still and varies both parameters; F_x below does the reverse and ignores its
        // second argument, which exists to fit the two-argument form that D1 takes.
        const Fn2 F_ab = [&](double aa, double bb) { return f(0, x, aa, bb, solve, F); };
        const Fn2 F_x = [&](double xx, double) { return f(0, xx, a, b, solve, F); };
        EXPECT_CLOSE(f(0, x, a, b, derivative, ALPHA), D1(F_ab, a, b, 0), c.tol);
        EXPECT_CLOSE(f(0, x, a, b, derivative, BETA), D1(F_ab, a, b, 1), c.tol);
        EXPECT_CLOSE(f(0, x, a, b, derivative, X), D1(F_x, x, 0, 0), c.tol);
        EXPECT_CLOSE(f(0, x, a, b, derivative, wrt_both(ALPHA, ALPHA)), D2(F_ab, a, b, 0, 0),
                     10 * c.tol);
        EXPECT_CLOSE(f(0, x, a, b, derivative, wrt_both(ALPHA, BETA)), D2(F_ab, a, b, 0, 1),
                     10 * c.tol);
        EXPECT_CLOSE(f(0, x, a, b, derivative, wrt_both(BETA, BETA)), D2(F_ab, a, b, 1, 1),
                     10 * c.tol);
        // Compared exactly: the order of the two parameters in a pair code must not select a
        // different formula, not even one that differs by rounding.
        EXPECT_EQ(f(0, x, a, b, derivative, wrt_both(ALPHA, BETA)),
                  f(0, x, a, b, derivative, wrt_both(BETA, ALPHA)));
      });
    }
  });
}

// Far out on a steep curve F is flat: every derivative is a number, 0 or tiny, never the
// inf / inf or inf * 0 of exponentials that overflow.
TEST(ShapeFunctions, SteepCurvesHaveFiniteDerivatives) {
  ExpectClean([] {
    // Chosen to push the exponentials past the range of a double, which ends near exp(709).
    // Logistic 3.5, 0.0109 at x = 10 has an exponent of 596, which still fits, but its square does
    // not; Weibull 1, 500 at x = 200 needs 200^500.
    const struct {
      ShapeFunction shape;
      double alpha, beta;
    } rows[] = {{VekLogistic, 3.5, 0.0109}, {VekLogistic, 100, 0.1}, {VekGumbel, 0, 0.001},
                {VekGumbel, 3, 0.002}, {VekWeibull, 1, 500}, {VekCumulativeGaussian, 3, 0.001}};
    for (const auto& row : rows)
      for (double x : {0.5, 1.0, 2.0, 10.0, 200.0}) {
        SCOPED_TRACE(::testing::Message() << FunctionName(row.shape) << " alpha " << row.alpha
                                          << " beta " << row.beta << " x " << x);
        for (int16_t code : {ALPHA, BETA, X, wrt_both(ALPHA, ALPHA), wrt_both(ALPHA, BETA),
                             wrt_both(BETA, BETA)}) {
          const double d = row.shape(0, x, row.alpha, row.beta, derivative, code);
          // Rejects NaN as well as infinity. The size of the derivative is left open, since finite
          // differences would be useless on a curve this steep.
          EXPECT_TRUE(std::isfinite(d)) << "code " << code << ": " << d;
        }
      }
  });
}

TEST(ShapeFunctions, ThresholdAndSlopeDerivativesMatchDifferences) {
  ExpectClean([] {
    for (const ShapeCase& c : Shapes()) {
      ShapeFunction f = c.fn;
      for (double a : c.alphas)
        for (double b : c.betas)
          for (double y : kLevels) {
            SCOPED_TRACE(::testing::Message() << c.name << " alpha=" << a << " beta=" << b
                                              << " y=" << y);
            for (uint32_t mode : {threshold_derivative, slope_derivative}) {
              // Each mode differentiates a quantity that solve can also return: X at level y for
              // the threshold, DFDX at that level for the slope.
              const int16_t of = mode == threshold_derivative ? X : DFDX;
              // x is NaN since a cut is fixed by its level alone. For the logistic the threshold
              // is a + b ln(y / (1 - y)), so at y = 0.8 its derivative in beta is ln 4 = 1.386,
              // and the slope 0.16 / b gives -0.16 / b^2.
              const Fn2 g = [&](double aa, double bb) { return f(y, NaN, aa, bb, solve, of); };
              SCOPED_TRACE(mode == threshold_derivative ? "threshold" : "slope");
              EXPECT_CLOSE(f(y, NaN, a, b, mode, ALPHA), D1(g, a, b, 0), 1e-6);
              EXPECT_CLOSE(f(y, NaN, a, b, mode, BETA), D1(g, a, b, 1), 1e-6);
              EXPECT_CLOSE(f(y, NaN, a, b, mode, wrt_both(ALPHA, ALPHA)), D2(g, a, b, 0, 0), 1e-5);
              EXPECT_CLOSE(f(y, NaN, a, b, mode, wrt_both(ALPHA, BETA)), D2(g, a, b, 0, 1), 1e-5);
              EXPECT_CLOSE(f(y, NaN, a, b, mode, wrt_both(BETA, BETA)), D2(g, a, b, 1, 1), 1e-5);
              EXPECT_EQ(f(y, NaN, a, b, mode, wrt_both(ALPHA, BETA)),
                        f(y, NaN, a, b, mode, wrt_both(BETA, ALPHA)));
            }
          }
    }
  });
}

// Two points of the curve, transformed, give the line whose intercept and slope lead back
// to alpha and beta.
TEST(ShapeFunctions, TransformLinearises) {
  ExpectClean([] {
    for (const ShapeCase& c : Shapes()) {
      ShapeFunction f = c.fn;
      for (double a : c.alphas)
        for (double b : c.betas) {
          SCOPED_TRACE(::testing::Message() << c.name << " alpha=" << a << " beta=" << b);
          // The first and last positions lie furthest apart in the list. They must differ, or the
          // division by u2 - u1 below breaks down.
          const double x1 = c.xAt(a, b, c.ks.front());
          const double x2 = c.xAt(a, b, c.ks.back());
          // Alpha and beta are 0 because the transform must work without knowing them; they are
          // what the line is meant to yield.
          const double u1 = f(0, x1, 0, 0, transform, X);
          const double u2 = f(0, x2, 0, 0, transform, X);
          const double v1 = f(f(0, x1, a, b, solve, F), 0, 0, 0, transform, F);
          const double v2 = f(f(0, x2, a, b, solve, F), 0, 0, 0, transform, F);
          const double m = (v2 - v1) / (u2 - u1);
          const double intercept = v1 - m * u1;
          // The alpha and beta slots now carry intercept and slope. The logistic's log odds are (x
          // - alpha) / beta, so alpha 2 and beta 0.5 give slope 2 and intercept -4, which lead
          // back to 4 / 2 = 2 and 1 / 2 = 0.5.
          EXPECT_CLOSE(f(0, 0, intercept, m, transform, GET_ALPHA), a, 1e-9);
          EXPECT_CLOSE(f(0, 0, intercept, m, transform, GET_BETA), b, 1e-9);
        }
    }
  });
}

TEST(ShapeFunctions, LinearClampsAndIsFlatOutsideTheRamp) {
  ExpectClean([] {
    // alpha 1, beta 0.5: the ramp runs from x = 0 to x = 2.
    EXPECT_EQ(VekLinear(0, -0.5, 1, 0.5, solve, F), 0.0);
    EXPECT_EQ(VekLinear(0, 2.5, 1, 0.5, solve, F), 1.0);
    // On the ramp F = 0.5 + beta (x - alpha), here 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_EQ(VekLinear(0, 1.5, 1, 0.5, solve, F), 0.75);
    // Clamping must not turn NaN into 0 or 1, which would hide a bad x behind a plausible
    // probability.
    EXPECT_TRUE(std::isnan(VekLinear(0, NaN, 1, 0.5, solve, F)));
    const int16_t codes[] = {ALPHA, BETA, X, wrt_both(ALPHA, ALPHA), wrt_both(ALPHA, BETA),
                             wrt_both(BETA, ALPHA), wrt_both(BETA, BETA)};
    // In the order of codes. From F = 0.5 + beta (x - alpha): -beta, x - alpha = 1, beta, and then
    // for the pairs just the mixed derivative -1 survives.
    const double atEdge[] = {-0.5, 1.0, 0.5, 0.0, -1.0, -1.0, 0.0};  // x = 2: beta d = 0.5
    for (size_t i = 0; i < std::size(codes); ++i) {
      SCOPED_TRACE(::testing::Message() << "code " << codes[i]);
      EXPECT_EQ(VekLinear(0, -0.01, 1, 0.5, derivative, codes[i]), 0.0);
      EXPECT_EQ(VekLinear(0, 2.01, 1, 0.5, derivative, codes[i]), 0.0);
      // The upper edge still belongs to the ramp, so x = 2 gives the ramp's derivatives while 2.01
      // gives zeros.
      EXPECT_EQ(VekLinear(0, 2.0, 1, 0.5, derivative, codes[i]), atEdge[i]);
    }
  });
}

TEST(ShapeFunctions, NamesAndLegalRanges) {
  ExpectClean([] {
    for (const ShapeCase& c : Shapes()) {
      SCOPED_TRACE(c.name);
      EXPECT_STREQ(FunctionName(c.fn), c.name);
      // The Weibull restricts its arguments, so its limits have tests of their own below.
      if (c.fn == VekWeibull) continue;
      for (int16_t code : {ALPHA, BETA, X, F, DFDX}) {
        // The limits come back through this shared array, not the return value. Filling it with 7
        // before each code keeps the result of an earlier call from passing for a new one.
        gLegal[0] = gLegal[1] = 7;
        EXPECT_EQ(c.fn(0, 0, 0, 0, legal_limits, code), 0.0);
        EXPECT_EQ(gLegal[0], -INF);
        EXPECT_EQ(gLegal[1], INF);
        EXPECT_EQ(c.fn(-1, -1, -1, -1, is_legal, code), 1.0);
        // For these shapes is_legal accepts even NaN, so a caller can't rely on it to catch one.
        EXPECT_EQ(c.fn(NaN, NaN, NaN, NaN, is_legal, code), 1.0);
      }
    }
  });
}

TEST(ShapeFunctions, WeibullLegality) {
  ExpectClean([] {
    // The code decides which argument is judged: X looks at x, ALPHA at alpha, BETA at beta, and
    // DFDX at a slope handed over in the y slot. The remaining arguments are ignored, which is why
    // they can be 0.
    struct Row {
      const char* name;
      double y, x, alpha, beta;
      int16_t wrt;
      double legal;
    };
    // Zero is legal for x and for a slope but not for alpha or beta, and NaN fails for each of the
    // four. The last row shows that F has no legal range: the answer is 0 although its arguments
    // are fine.
    const Row rows[] = {
        {"x = 0", 0, 0, 0, 0, X, 1},          {"x = -0.1", 0, -0.1, 0, 0, X, 0},
        {"x NaN", 0, NaN, 0, 0, X, 0},        {"alpha = 0", 0, 0, 0, 0, ALPHA, 0},
        {"alpha = 2", 0, 0, 2, 0, ALPHA, 1},  {"alpha NaN", 0, 0, NaN, 0, ALPHA, 0},
        {"beta = -1", 0, 0, 0, -1, BETA, 0},  {"beta = 0.5", 0, 0, 0, 0.5, BETA, 1},
        {"slope 0", 0, 0, 0, 0, DFDX, 1},     {"slope -0.2", -0.2, 0, 0, 0, DFDX, 0},
        {"slope NaN", NaN, 0, 0, 0, DFDX, 0}, {"F code", 0.5, 1, 1, 1, F, 0},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      EXPECT_EQ(VekWeibull(r.y, r.x, r.alpha, r.beta, is_legal, r.wrt), r.legal);
    }
    struct Limits {
      int16_t wrt;
      double lo, hi;
    };
    // Alpha and beta must be strictly positive, so their closed range starts at EPS, whereas x and
    // the slope may be exactly 0.
    for (const Limits& l : {Limits{ALPHA, EPS, INF}, Limits{BETA, EPS, INF}, Limits{X, 0, INF},
                            Limits{DFDX, 0, INF}}) {
      SCOPED_TRACE(::testing::Message() << "limits of code " << l.wrt);
      EXPECT_EQ(VekWeibull(0, 0, 0, 0, legal_limits, l.wrt), 0.0);
      EXPECT_EQ(gLegal[0], l.lo);
      EXPECT_EQ(gLegal[1], l.hi);
    }
    // x = 0 is legal, so F has to yield its exact value 1 - exp(0) = 0 there and not trip over the
    // logarithm of 0.
    EXPECT_EQ(VekWeibull(0, 0, 2, 3, solve, F), 0.0);
  });
}

TEST(ShapeFunctions, WeibullGuard) {
  const std::string prefix = "Internal failure of constraints on Weibull arguments: received illegal value ";
  // Holds one complete call and the message it should raise, so a row can state exactly which
  // argument is at fault.
  struct Row {
    const char* name;
    double y, x, alpha, beta;
    uint32_t mode;
    int16_t wrt;
    std::string error;  // empty: runs through
  };
  // The guard checks what a calculation uses and skips the argument being solved for. It acts in
  // solve and derivative mode; the last row passes three illegal values in another mode and still
  // runs through. NaN is let through, unlike in is_legal. For GET_ALPHA and GET_BETA the message
  // says alpha or beta although those slots hold a threshold and a slope.
  const Row rows[] = {
      {"F at x = -1", 0, -1, 2, 3, solve, F, prefix + "x = -1"},
      {"X ignores x", 0.5, -1, 2, 3, solve, X, ""},
      {"F at alpha = 0", 0, 1, 0, 3, solve, F, prefix + "alpha = 0"},
      {"ALPHA ignores alpha", 0.5, 1, -4, 3, solve, ALPHA, ""},
      {"derivative at beta = -2", 0, 1, 2, -2, derivative, ALPHA, prefix + "beta = -2"},
      {"BETA ignores beta", 0.5, 1, 2, -2, solve, BETA, ""},
      {"NaN passes", 0, NaN, NaN, NaN, solve, F, ""},
      {"GET_ALPHA needs a positive threshold", 0.5, 0, -3, 4, solve, GET_ALPHA,
       prefix + "alpha = -3"},
      {"GET_BETA needs a positive slope", 0.5, 0, 3, 0, solve, GET_BETA, prefix + "beta = 0"},
      {"no guard in other modes", 0.5, -1, -1, -1, threshold_derivative, ALPHA, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // An empty expected text makes this a check that no error was raised, so rows that pass and
    // rows that fail share one comparison.
    EXPECT_EQ(ErrorOf([&] { VekWeibull(r.y, r.x, r.alpha, r.beta, r.mode, r.wrt); }), r.error);
  }
}

TEST(ShapeFunctions, UnknownModeIsAnInternalFault) {
  for (const ShapeCase& c : Shapes()) {
    SCOPED_TRACE(c.name);
    // 8 is not a mode. The message gives mode and code as numbers, so F appears as 5.
    embedded::CallResult r = Engine([&] { c.fn(0.5, 1, 1, 1, 8, F); });
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "unknown mode (8, 5) in psychometric function");
    EXPECT_NE(r.console.find("The following error is an internal bug in program."),
              std::string::npos);
  }
}

// Codes a mode that computes (solve to transform) does not list are handled by the next mode
// of the chain; a code that none of them answers is an internal fault, not a number.
TEST(ShapeFunctions, UnlistedCodesFallThrough) {
  ExpectClean([] {
    struct Row {
      const char* name;
      ShapeFunction f;
      double y, x, alpha, beta;
      uint32_t mode;
      int16_t wrt;
      double expected;
    };
    // The first three results show where the chain ends up: x itself for the logistic, ln e = 1
    // for the Weibull, and 0 for the Gaussian at y = 0.5. In the last row solve hands a pair on to
    // derivative, and the swapped order checks the symmetry too.
    const Row rows[] = {
        {"threshold_derivative X is transform X", VekLogistic, 0.5, 2.5, 1, 1,
         threshold_derivative, X, 2.5},
        {"Weibull slope_derivative X is transform X", VekWeibull, 0.5, std::exp(1.0), 1, 1,
         slope_derivative, X, 1},
        {"derivative F is transform F", VekCumulativeGaussian, 0.5, 1, 1, 1, derivative, F, 0},
        {"solve of a pair is its derivative", VekLogistic, 0.5, 1.5, 1, 2, solve,
         wrt_both(BETA, ALPHA), VekLogistic(0, 1.5, 1, 2, derivative, wrt_both(ALPHA, BETA))},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      EXPECT_EQ(r.f(r.y, r.x, r.alpha, r.beta, r.mode, r.wrt), r.expected);
    }
    // Cleared so that the name checked below must come from this very call.
    gFunctionName = nullptr;
    gLegal[0] = gLegal[1] = 7;
    // legal_limits does not hand an unlisted code on. It returns 0, having set the name but left
    // gLegal at 7, so a caller who reads the limits after this gets the old contents.
    EXPECT_EQ(VekWeibull(0, 0, 0, 0, legal_limits, F), 0.0);
    EXPECT_STREQ(gFunctionName, "Weibull");
    EXPECT_EQ(gLegal[0], 7.0);
  });
  struct Fault {
    ShapeFunction f;
    uint32_t mode;
    int16_t wrt;
    const char* message;
  };
  // The message keeps the mode that was asked for, however far the code travelled along the chain:
  // solve with GAMMA reports (0, 2), not the last mode tried.
  const Fault faults[] = {
      {VekGumbel, solve, GAMMA, "unknown mode (0, 2) in psychometric function"},
      {VekWeibull, solve, GAMMA, "unknown mode (0, 2) in psychometric function"},
      {VekWeibull, derivative, DFDX, "unknown mode (1, 8) in psychometric function"},
      {VekLinear, transform, LAMBDA, "unknown mode (4, 3) in psychometric function"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.message);
    // Each row is expected to fail, so the result is inspected here instead of being run through
    // ExpectClean.
    embedded::CallResult r = embedded::run([&] { f.f(0.5, 1, 1, 1, f.mode, f.wrt); });
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, f.message);
  }
}

}  // namespace
}  // namespace kelvora::model_test
