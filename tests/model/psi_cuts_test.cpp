// Thresholds and slopes at levels of psi: against closed forms, a brute-force root of
// psi(x) = level, and finite differences in all four parameters.
#include "model_test_support.h"

namespace kelvora::model_test {
namespace {

// The level argument is NaN because F at a given x must not depend on it; if the shape read it,
// the NaN would show in the result.
double Psi(ShapeFunction shape, const double* p, double x) {
  return p[2] + (1 - p[2] - p[3]) * shape(NaN, x, p[0], p[1], solve, F);
}

// The x at which psi reaches `level`, by bisection between two points that bracket it.
double RootByBisection(ShapeFunction shape, const double* p, double level, double lo, double hi) {
  // Needs psi rising in x, below the level at lo and not below it at hi. Each pass keeps that
  // bracket and halves it, so 200 passes shrink even a width of 200 to the resolution of a double.
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (Psi(shape, p, mid) < level ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// One guess rate and lapse rate with the levels of psi to cut at. A level has to be turned into
// one of F before a shape can solve for it: 0.75 with gamma 0.5 and lambda 0.02 becomes 0.25 /
// 0.48 = 0.5208.
struct Levels {
  double gamma, lambda;
  std::vector<double> levels;  // inside (gamma, 1 - lambda)
};

const Levels kLevels[] = {
    {0.5, 0.02, {0.6, 0.75, 0.95}},    // 2AFC: 75% correct
    {0.0, 0.05, {0.1, 0.5, 0.9}},      // yes/no: 50% "yes"
    {0.25, 0.1, {0.3, 0.625, 0.85}},   // 4AFC with a large lapse rate
};

TEST(PsiCuts, ClosedFormsOfTheLogistic) {
  ExpectClean([] {
    for (const Levels& g : kLevels)
      for (double level : g.levels) {
        const double a = 2, b = 0.5;
        const double p[4] = {a, b, g.gamma, g.lambda};
        const double k = 1 - g.gamma - g.lambda;
        // psi = gamma + k / (1 + exp((a - x) / b)) = level
        const double y = (level - g.gamma) / k;
        // Inverts the logistic by its log odds. For gamma 0.5, lambda 0.02 and level 0.75, y / (1
        // - y) = 1.087, so x = 2 + 0.5 * 0.0834 = 2.0417.
        const double x = a + b * std::log(y / (1 - y));
        double t, s, slopeLog;
        PsiThresholdAndSlope(VekLogistic, p, level, &t, &s, VALUE, false);
        // A null threshold pointer is accepted when just the slope is wanted.
        PsiThresholdAndSlope(VekLogistic, p, level, nullptr, &slopeLog, VALUE, true);
        SCOPED_TRACE(::testing::Message() << "gamma " << g.gamma << " level " << level);
        EXPECT_CLOSE(t, x, 1e-13);
        EXPECT_CLOSE(s, k * y * (1 - y) / b, 1e-13);
        // The chain rule for log10 x multiplies the slope per x by x ln 10. At x = 2.0417 the
        // slope 0.2396 becomes 1.126.
        EXPECT_CLOSE(slopeLog, std::log(10.0) * x * k * y * (1 - y) / b, 1e-13);
      }
  });
}

TEST(PsiCuts, GaussianAtMidpointAndOneSigma) {
  ExpectClean([] {
    // psi = gamma + k Phi((x - a) / b): at the midpoint x = a with slope k / (b sqrt(2 pi)),
    // and at Phi = 0.8413447460685429 (one sigma) x = a + b with slope k exp(-1/2) / (b sqrt(2 pi)).
    const double a = 1.5, b = 0.7, gamma = 0.5, lambda = 0.04, k = 1 - gamma - lambda;
    const double p[4] = {a, b, gamma, lambda};
    const double rootTwoPi = std::sqrt(2 * M_PI);
    double t, s;
    // Here k = 0.46, so the level is 0.73 and the expected slope 0.46 / (0.7 * 2.5066) = 0.262.
    PsiThresholdAndSlope(VekCumulativeGaussian, p, gamma + k * 0.5, &t, &s, VALUE, false);
    EXPECT_CLOSE(t, a, 1e-9);
    EXPECT_CLOSE(s, k / (b * rootTwoPi), 1e-9);
    // The level is 0.5 + 0.46 * 0.8413 = 0.887 and the threshold 1.5 + 0.7 = 2.2.
    PsiThresholdAndSlope(VekCumulativeGaussian, p, gamma + k * 0.8413447460685429, &t, &s, VALUE,
                         false);
    EXPECT_CLOSE(t, a + b, 1e-7);
    EXPECT_CLOSE(s, k * std::exp(-0.5) / (b * rootTwoPi), 1e-7);
  });
}

TEST(PsiCuts, EveryShapeSolvesPsiAndItsSlope) {
  ExpectClean([] {
    for (const ShapeCase& c : Shapes())
      for (double a : c.alphas)
        for (double b : c.betas)
          for (const Levels& g : kLevels)
            for (double level : g.levels) {
              SCOPED_TRACE(::testing::Message() << c.name << " alpha=" << a << " beta=" << b
                                                << " gamma=" << g.gamma << " level=" << level);
              const double p[4] = {a, b, g.gamma, g.lambda};
              double t, s;
              PsiThresholdAndSlope(c.fn, p, level, &t, &s, VALUE, false);
              // The Weibull bracket starts at 0 because that shape raises an error for a negative
              // x. The reference uses nothing but values of F, so it is independent of the
              // inversion being checked.
              const double x = RootByBisection(c.fn, p, level, c.fn == VekWeibull ? 0 : -100, 100);
              EXPECT_CLOSE(t, x, 10 * c.tol);
              // The step grows with the threshold so that t + h stays distinct from t, and is at
              // least 1e-5 for thresholds near 0. A Weibull threshold must exceed it, as t - h
              // goes to the shape too.
              const double h = 1e-5 * std::max(1.0, std::fabs(t));
              EXPECT_CLOSE(s, (Psi(c.fn, p, t + h) - Psi(c.fn, p, t - h)) / (2 * h), 10 * c.tol);
            }
  });
}

TEST(PsiCuts, DerivativesInAllFourParametersMatchDifferences) {
  for (bool logSlopes : {false, true}) {
    ExpectClean([&] {
      for (const ShapeCase& c : Shapes())
        for (double a : c.alphas)
          for (double b : c.betas)
            for (const Levels& g : kLevels)
              for (double level : {g.levels.front(), g.levels.back()}) {
                SCOPED_TRACE(::testing::Message() << c.name << " alpha=" << a << " beta=" << b
                                                  << " gamma=" << g.gamma << " level=" << level
                                                  << (logSlopes ? " log" : ""));
                const double p0[4] = {a, b, g.gamma, g.lambda};
                for (int16_t code : {ALPHA, BETA, GAMMA, LAMBDA}) {
                  // Recomputes the cut with one parameter moved to v while the level of psi stays
                  // put. Moving gamma or lambda therefore changes the level on F, and that
                  // indirect effect is what their derivatives must contain.
                  auto at = [&](double v, bool slope) {
                    double p[4] = {a, b, g.gamma, g.lambda};
                    p[code] = v;
                    double t, s;
                    PsiThresholdAndSlope(c.fn, p, level, &t, &s, VALUE, logSlopes);
                    return slope ? s : t;
                  };
                  // In the row with gamma 0 one of the two points lies just below 0, so
                  // PsiThresholdAndSlope has to return numbers there as well.
                  const double h = Step(p0[code], 1e-6);
                  double dt, ds;
                  // The same outputs that hold threshold and slope for VALUE hold their
                  // derivatives when a parameter code is passed.
                  PsiThresholdAndSlope(c.fn, p0, level, &dt, &ds, code, logSlopes);
                  SCOPED_TRACE(::testing::Message() << "code " << code);
                  EXPECT_CLOSE(dt, (at(p0[code] + h, false) - at(p0[code] - h, false)) / (2 * h),
                               1e-5);
                  EXPECT_CLOSE(ds, (at(p0[code] + h, true) - at(p0[code] - h, true)) / (2 * h),
                               1e-5);
                }
              }
    });
  }
}

TEST(PsiCuts, SecondDerivativeOfFAtTheThreshold) {
  ExpectClean([] {
    for (const ShapeCase& c : Shapes())
      for (double a : c.alphas)
        for (double b : c.betas)
          for (double y : {0.1, 0.5, 0.8}) {
            SCOPED_TRACE(::testing::Message() << c.name << " alpha=" << a << " beta=" << b
                                              << " y=" << y);
            const double t = c.fn(y, NaN, a, b, solve, X);
            // Larger than the step for a first derivative: dividing by h * h magnifies the
            // rounding in F, about 1e-16 / 1e-8 = 1e-8 here.
            const double h = 1e-4 * std::max(1.0, std::fabs(t));
            const double f = c.fn(NaN, t, a, b, solve, F);
            const double fPlus = c.fn(NaN, t + h, a, b, solve, F);
            const double fMinus = c.fn(NaN, t - h, a, b, solve, F);
            // The allowance is absolute because the true value can be 0, as at the logistic's
            // inflection point y = 0.5. It widens with 1 / b^2, the scale of the second derivative
            // when b is a width.
            EXPECT_NEAR(c.fn(y, NaN, a, b, solve, D2FDX2), (fPlus - 2 * f + fMinus) / (h * h),
                        1e-5 * std::max(1.0, 1 / (b * b)));
          }
  });
}

TEST(PsiCuts, LevelsThePsiNeverReachesAreNaN) {
  ExpectClean([] {
    const double p[4] = {2, 0.5, 0.5, 0.02};
    // Psi runs between 0.5 and 0.98 without reaching either, so the two limits themselves must
    // give NaN just like 0.3 below and 0.99 above.
    for (double level : {0.3, 0.5, 0.98, 0.99}) {
      SCOPED_TRACE(level);
      EXPECT_TRUE(std::isnan(PsiLevelOnF(p, level)));
      for (int16_t code : {VALUE, ALPHA, BETA, GAMMA, LAMBDA}) {
        // Starting from 7 shows that both outputs are really written; one left untouched would
        // fail the check.
        double t = 7, s = 7;
        PsiThresholdAndSlope(VekLogistic, p, level, &t, &s, code, false);
        EXPECT_TRUE(std::isnan(t) && std::isnan(s)) << "code " << code;
      }
    }
    EXPECT_DOUBLE_EQ(PsiLevelOnF(p, 0.75), 0.25 / 0.48);
  });
}

TEST(PsiCuts, WithoutGuessOrLapseTheyAreTheCutsOnF) {
  ExpectClean([] {
    for (const ShapeCase& c : Shapes()) {
      // With both rates 0 the factor 1 - gamma - lambda is 1 and a level of psi is the same level
      // of F. Gamma and lambda codes are left out below, as F depends on neither.
      const double p[4] = {c.alphas[0], c.betas[0], 0, 0};
      for (double y : {0.2, 0.5, 0.8})
        for (int16_t code : {VALUE, ALPHA, BETA}) {
          double t, s, tF, sF;
          PsiThresholdAndSlope(c.fn, p, y, &t, &s, code, false);
          ThresholdAndSlope(c.fn, p, y, &tF, &sF, code, false);
          EXPECT_DOUBLE_EQ(t, tF) << c.name << " y=" << y << " code " << code;
          EXPECT_DOUBLE_EQ(s, sF) << c.name << " y=" << y << " code " << code;
        }
    }
  });
}

}  // namespace
}  // namespace kelvora::model_test
