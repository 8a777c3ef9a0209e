// The model record: parameters, legality checks, psi and its derivatives, thresholds and
// slopes, the shift/slope form and the printed description.
#include "model_test_support.h"

namespace kelvora::model_test {
namespace {

// Tests the model record by running engine calls inside host calls and comparing values, error
// texts and console output exactly or within a tolerance. MakeModel supplies a legal two-interval
// baseline, and the tests that use it change a few fields to reach one rule at a time. The
// numerical tests walk the shape grid and hold analytic derivatives against finite differences of
// the values the engine itself returns. Error cases go through ErrorOf, because an engine error
// ends the whole call and nothing after it in that body runs.
Model MakeModel(ShapeFunction shape) {
  Model m{};
  const char* names[] = {"alpha", "beta", "gamma", "lambda"};
  // InitParam must come before the values are set, since it resets the value to NaN, drops the
  // prior and marks the parameter free.
  for (int16_t i = 0; i < 4; ++i) InitParam(&m, i, names[i]);
  m.shape = shape;
  m.nIntervals = 2;
  m.params[0].value = 3;
  m.params[1].value = 2;
  FixParam(&m, GAMMA, 0.5);
  m.params[3].value = 0.02;
  m.fixShift = m.fixSlope = NaN;
  return m;
}

// The local array is gone once this returns, so the prior must hold the values themselves by then.
// SetPrior raises engine errors for bad arguments, so call this inside a host call.
void SetFlat(Prior* prior, double lo, double hi) {
  const double args[] = {lo, hi};
  SetPrior(prior, FlatPrior, 2, args);
}

using ModelParams = ::testing::Test;

TEST_F(ModelParams, InitFixAndFree) {
  ExpectClean([] {
    Model m{};
    // Planted so that the null check below proves InitParam clears an old prior instead of leaving
    // it in place.
    m.params[1].prior.fn = FlatPrior;
    // The name has 17 characters and only the first 9 are kept, so longer names are cut without an
    // error.
    InitParam(&m, 1, "averyverylongname");
    EXPECT_STREQ(m.params[1].name, "averyvery");
    EXPECT_TRUE(m.params[1].free);
    EXPECT_EQ(m.params[1].prior.fn, nullptr);
    EXPECT_TRUE(std::isnan(m.params[1].value));
    EXPECT_TRUE(std::isnan(m.params[1].fitted));
    for (int16_t i = 0; i < 4; ++i) InitParam(&m, i, "p");
    FixParam(&m, 2, 0.25);
    FixParam(&m, 3, 0.01);
    EXPECT_FALSE(m.params[2].free);
    EXPECT_EQ(m.params[2].value, 0.25);
    EXPECT_TRUE(m.params[1].free);
    FreeParam(&m, 3);
    EXPECT_TRUE(m.params[3].free);
  });
  Model m{};
  // Indexes 4 and -1 lie just outside the two ends of 0 to 3. InitParam quotes the bad index in
  // its message, while FixParam and FreeParam give only the range.
  EXPECT_EQ(ErrorOf([&] { InitParam(&m, 4, "x"); }),
            "InitParam(): illegal parameter index 4 - must be from 0 to 3");
  EXPECT_EQ(ErrorOf([&] { InitParam(&m, -1, "x"); }),
            "InitParam(): illegal parameter index -1 - must be from 0 to 3");
  EXPECT_EQ(ErrorOf([&] { FixParam(&m, 7, 0); }),
            "FixParam(): parameter number must be from 0 to 3");
  EXPECT_EQ(ErrorOf([&] { FreeParam(&m, -2); }),
            "FreeParam(): parameter number must be from 0 to 3");
}

TEST_F(ModelParams, CheckModelMessages) {
  struct Row {
    const char* name;
    std::function<void(Model&)> setup;
    // When false, the value tests on free parameters are skipped. Fixed values are tested either
    // way, because a fit would never move them into range.
    bool checkStart;
    std::string error;
    const char* context = "";
  };
  // The Weibull F(0) is 0 whatever the parameters, so a tail drift prior is accepted there only
  // with xAtChance at 0; both 1 and NaN are refused. A NaN lambda gets through the [0, 1) test,
  // but a NaN alpha is illegal for the Weibull. The sum of gamma and lambda must stay below 1, so
  // 0.6 + 0.4 already fails. With checkStart false that sum is tested when both are fixed, and
  // skipped when lambda is free.
  const Row rows[] = {
      {"legal model", [](Model&) {}, true, ""},
      {"null shape", [](Model& m) { m.shape = nullptr; }, true,
       "CheckModel() called with model->shape == NULL"},
      {"Weibull tail drift away from 0",
       [](Model& m) { m.shape = VekWeibull; m.xAtChance = 1; SetFlat(&m.tailDriftPrior, 0, 0.05); },
       true,
       "cannot apply MAX_TAIL_DRIFT constraint with X_AT_CHANCE = 1\n"
       "F(0) is always 0 for the Weibull function"},
      {"Weibull tail drift at NaN",
       [](Model& m) { m.shape = VekWeibull; m.xAtChance = NaN; SetFlat(&m.tailDriftPrior, 0, 0.05); },
       true,
       "cannot apply MAX_TAIL_DRIFT constraint with X_AT_CHANCE = nan\n"
       "F(0) is always 0 for the Weibull function"},
      {"free Weibull beta of 0", [](Model& m) { m.shape = VekWeibull; m.params[1].value = 0; },
       true, "start value beta = 0 is illegal for the Weibull function"},
      {"free Weibull beta of 0 unchecked",
       [](Model& m) { m.shape = VekWeibull; m.params[1].value = 0; }, false, ""},
      {"fixed Weibull alpha checked anyway",
       [](Model& m) { m.shape = VekWeibull; FixParam(&m, 0, -1); }, false,
       "fixed value alpha = -1 is illegal for the Weibull function"},
      {"context in front",
       [](Model& m) { m.shape = VekWeibull; m.params[0].value = NaN; },
       true, "while fitting: start value alpha = nan is illegal for the Weibull function",
       "while fitting: "},
      {"lambda of 1", [](Model& m) { m.params[3].value = 1; }, true,
       "start value lambda = 1 is illegal: must be in range [0, 1)"},
      {"fixed gamma below 0", [](Model& m) { FixParam(&m, 2, -0.1); }, false,
       "fixed value gamma = -0.1 is illegal: must be in range [0, 1)"},
      {"NaN passes the range test", [](Model& m) { m.params[3].value = NaN; }, true, ""},
      {"start value outside its prior",
       [](Model& m) { SetFlat(&m.params[0].prior, 0, 1); }, true,
       "start value alpha = 3 is disallowed by the user-specified Bayesian constraint"},
      {"start value outside its prior unchecked",
       [](Model& m) { SetFlat(&m.params[0].prior, 0, 1); }, false, ""},
      {"sum of start values", [](Model& m) { FixParam(&m, 2, 0.6); m.params[3].value = 0.5; },
       true, "start values for gamma and lambda are illegal: 0.6 + 0.5 >= 1.0"},
      {"sum skipped for a free lambda",
       [](Model& m) { FixParam(&m, 2, 0.6); m.params[3].value = 0.5; }, false, ""},
      {"sum checked when both are fixed",
       [](Model& m) { FixParam(&m, 2, 0.6); FixParam(&m, 3, 0.4); }, false,
       "start values for gamma and lambda are illegal: 0.6 + 0.4 >= 1.0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ErrorOf([&] {
                // Each row gets a fresh model, so changes do not leak between rows. The setup
                // shares the host call with CheckModel because it uses engine functions too; an
                // error raised in the setup would therefore show up as the row's error.
                Model m = MakeModel(VekLogistic);
                r.setup(m);
                CheckModel(&m, r.checkStart, r.context);
              }),
              r.error);
  }
}

TEST_F(ModelParams, CheckModelRemovesRedundantPriors) {
  ExpectClean([] {
    Model m = MakeModel(VekLogistic);
    SetFlat(&m.params[2].prior, 0, 0.1);  // would forbid the fixed 0.5
    // Gamma is fixed, so its prior can have no effect on a fit. CheckModel removes it before it
    // can reject 0.5, which lies outside [0, 0.1].
    CheckModel(&m, true, "");
    EXPECT_EQ(m.params[2].prior.fn, nullptr);

    Model w = MakeModel(VekWeibull);
    w.xAtChance = 0;
    SetFlat(&w.tailDriftPrior, 0, 0.05);
    // With xAtChance at 0 the Weibull F is exactly 0, which always satisfies [0, 0.05], so the
    // constraint is dropped and not reported as an error.
    CheckModel(&w, true, "");
    EXPECT_EQ(w.tailDriftPrior.fn, nullptr);

    Model g = MakeModel(VekGumbel);
    // The Gumbel F at -4 depends on alpha and beta, so here the tail drift prior does constrain
    // the fit and has to survive the check.
    g.xAtChance = -4;
    SetFlat(&g.tailDriftPrior, 0, 0.05);
    CheckModel(&g, true, "");
    EXPECT_EQ(g.tailDriftPrior.fn, FlatPrior);
  });
}

TEST_F(ModelParams, CheckParamsMessages) {
  struct Row {
    const char* name;
    ShapeFunction shape;
    std::vector<double> p;
    std::string error;  // with the format "error in %s" and "test data"
  };
  const Row rows[] = {
      {"legal", VekWeibull, {3, 2, 0.5, 0.02}, ""},
      {"alpha", VekWeibull, {-1, 2, 0.5, 0.02},
       "error in test data: alpha = -1 is illegal for the Weibull function"},
      {"beta", VekWeibull, {1, 0, 0.5, 0.02},
       "error in test data: beta = 0 is illegal for the Weibull function"},
      {"gamma", VekLogistic, {1, 1, 1.2, 0.02},
       "error in test data: gamma = 1.2 is outside the permissable range [0, 1)"},
      {"lambda", VekLogistic, {1, 1, 0.2, -0.01},
       "error in test data: lambda = -0.01 is outside the permissable range [0, 1)"},
      {"sum", VekLogistic, {1, 1, 0.6, 0.4},
       "error in test data: illegal value gamma + lambda = 1 (must be < 1)"},
      {"NaN passes the ranges", VekLogistic, {1, 1, NaN, NaN}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Starts as true so that the rows expecting a refusal fail if CheckParams never gets to return
    // a value.
    bool silent = true;
    // A null format turns the error into a plain false return, so even the illegal rows must come
    // through without ending the call.
    ExpectClean([&] { silent = CheckParams(r.shape, r.p.data(), nullptr); });
    EXPECT_EQ(silent, r.error.empty());
    EXPECT_EQ(ErrorOf([&] { CheckParams(r.shape, r.p.data(), "error in %s", "test data"); }),
              r.error);
  }
  const double p[] = {1, 1, 0.6, 0.4};
  // In silent mode nothing may reach the console either; the return value is the only sign of the
  // refusal.
  embedded::CallResult r = Engine([&] { EXPECT_FALSE(CheckParams(VekLogistic, p, nullptr)); });
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.console, "");
  // When the formatted prefix comes out empty, the separating colon and space are left out as
  // well.
  EXPECT_EQ(ErrorOf([&] { CheckParams(VekLogistic, p, "%s", ""); }),
            "illegal value gamma + lambda = 1 (must be < 1)");
}

TEST_F(ModelParams, MakeLegalClampsIntoTheShapesRange) {
  ExpectClean([] {
    // The Weibull alpha has to be above 0, so -3 moves to EPS, the smallest step inside the range.
    // A stimulus value of 0 is legal, so the next line clamps to 0 itself.
    EXPECT_EQ(MakeLegal(VekWeibull, ALPHA, -3), EPS);
    EXPECT_EQ(MakeLegal(VekWeibull, X, -1), 0.0);
    EXPECT_EQ(MakeLegal(VekWeibull, BETA, 2.5), 2.5);
    // NaN is passed through and not clamped, so a caller cannot count on getting a legal number
    // back.
    EXPECT_TRUE(std::isnan(MakeLegal(VekWeibull, ALPHA, NaN)));
    EXPECT_EQ(MakeLegal(VekGumbel, ALPHA, -1e300), -1e300);
  });
}

TEST_F(ModelParams, MakeLimitsLegalExamples) {
  struct Row {
    const char* name;
    double range[2];
    PriorFunction fn;
    std::vector<double> args;
    double lo, hi;
    double expected[2];
  };
  // With a finite prior the limits are pulled in by 2 percent of its width: [0, 1] gives 0.02 and
  // 0.98, and the Gaussian's support of -5 to 7 is 12 wide, so 0.24 comes off each end and leaves
  // -4.76 and 6.76. A single point outside a finite prior goes to the middle, 0.5. If one end of
  // the prior is infinite there is no width to scale by, and the point lands on the finite end.
  // The plain bounds apply without any inset, as 0 and 1 in the last row show.
  const Row rows[] = {
      {"point outside a flat prior", {5, 5}, FlatPrior, {0, 1}, -INF, INF, {0.5, 0.5}},
      {"range over a flat prior", {-1, 2}, FlatPrior, {0, 1}, -INF, INF, {0.02, 0.98}},
      {"no prior, bounds only", {-1, 2}, nullptr, {}, EPS, INF, {EPS, 2}},
      {"reversed range", {2, -1}, nullptr, {}, -INF, INF, {-1, 2}},
      {"Gaussian support", {-100, 100}, GaussianPrior, {1, 2}, -INF, INF, {-4.76, 6.76}},
      {"half-open prior", {-5, -5}, FlatPrior, {0, INF}, -INF, INF, {0, 0}},
      {"open-below prior", {9, 9}, FlatPrior, {-INF, 1}, -INF, INF, {1, 1}},
      {"prior then bounds", {-1, 2}, FlatPrior, {-3, 3}, 0, 1, {0, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // MakeLimitsLegal rewrites the pair in place, so it works on a copy of the constant row.
    double range[2] = {r.range[0], r.range[1]};
    ExpectClean([&] {
      Prior prior{};
      if (r.fn != nullptr) SetPrior(&prior, r.fn, static_cast<uint16_t>(r.args.size()), r.args.data());
      MakeLimitsLegal(range, r.fn != nullptr ? &prior : nullptr, r.lo, r.hi);
    });
    EXPECT_NEAR(range[0], r.expected[0], 1e-12);
    EXPECT_NEAR(range[1], r.expected[1], 1e-12);
  }
}

TEST_F(ModelParams, TranslateABRoundTrips) {
  for (bool logSlopes : {false, true}) {
    ExpectClean([&] {
      for (const ShapeCase& c : Shapes())
        for (double a : c.alphas)
          for (double b : c.betas) {
            SCOPED_TRACE(::testing::Message() << c.name << " alpha=" << a << " beta=" << b
                                              << (logSlopes ? " log slopes" : ""));
            if (logSlopes && c.fn(0.5, 0, a, b, solve, X) <= 0) continue;  // log x undefined
            double p[4] = {a, b, 0.1, 0.05};
            // Direction 1 replaces alpha and beta with the x where F is 0.5 and the slope at that
            // x; direction 0 undoes it. Elements 2 and 3 must come back untouched.
            TranslateAB(c.fn, p, 1, logSlopes);
            const double t = c.fn(0.5, 0, a, b, solve, X);
            const double s = c.fn(0.5, 0, a, b, solve, DFDX);
            EXPECT_CLOSE(p[0], t, 1e-12);
            // The slope per log10 unit is dF/dx times x times ln(10). For t = 3 and s = 0.1 that
            // is about 0.69.
            EXPECT_CLOSE(p[1], logSlopes ? std::log(10.0) * t * s : s, 1e-12);
            TranslateAB(c.fn, p, 0, logSlopes);
            EXPECT_CLOSE(p[0], a, 1e-9);
            EXPECT_CLOSE(p[1], b, 1e-9);
            EXPECT_EQ(p[2], 0.1);
            EXPECT_EQ(p[3], 0.05);
          }
    });
  }
  double p[4] = {1, 1, 0, 0};
  EXPECT_EQ(ErrorOf([&] { TranslateAB(VekLogistic, p, 2, false); }),
            "unknown translation argument to TranslateAB()");
}

// With log slopes the slope is ln(10) t s; its derivatives must follow the product rule.
TEST_F(ModelParams, ThresholdAndSlopeDerivativesMatchDifferences) {
  // The round trip above skips thresholds at or below 0, but this test keeps them: the product
  // ln(10) t s can still be differentiated when t is negative.
  for (bool logSlopes : {false, true}) {
    ExpectClean([&] {
      for (const ShapeCase& c : Shapes())
        for (double a : c.alphas)
          for (double b : c.betas)
            for (double y : {0.3, 0.75}) {
              SCOPED_TRACE(::testing::Message() << c.name << " alpha=" << a << " beta=" << b
                                                << " y=" << y << (logSlopes ? " log" : ""));
              // VALUE asks for the quantities themselves, and either output pointer may be null
              // when only one of them is wanted.
              const Fn2 thr = [&](double aa, double bb) {
                const double p[4] = {aa, bb, 0.2, 0.1};
                double t;
                ThresholdAndSlope(c.fn, p, y, &t, nullptr, VALUE, logSlopes);
                return t;
              };
              const Fn2 slo = [&](double aa, double bb) {
                const double p[4] = {aa, bb, 0.2, 0.1};
                double s;
                ThresholdAndSlope(c.fn, p, y, nullptr, &s, VALUE, logSlopes);
                return s;
              };
              const double p[4] = {a, b, 0.2, 0.1};
              struct Code {
                int16_t code;
                int i, j;  // j < 0: first derivative
              };
              for (const Code& k : {Code{ALPHA, 0, -1}, Code{BETA, 1, -1},
                                    Code{wrt_both(ALPHA, ALPHA), 0, 0},
                                    Code{wrt_both(BETA, ALPHA), 0, 1},
                                    Code{wrt_both(BETA, BETA), 1, 1}}) {
                SCOPED_TRACE(::testing::Message() << "code " << k.code);
                double dt, ds;
                ThresholdAndSlope(c.fn, p, y, &dt, &ds, k.code, logSlopes);
                if (k.j < 0) {
                  // First differences use a relative step of 1e-6. Second differences divide by
                  // the square of a 1e-4 step, which magnifies rounding, so they get a tolerance
                  // ten times wider.
                  EXPECT_CLOSE(dt, D1(thr, a, b, k.i), 1e-6);
                  EXPECT_CLOSE(ds, D1(slo, a, b, k.i), 1e-6);
                } else {
                  EXPECT_CLOSE(dt, D2(thr, a, b, k.i, k.j), 1e-5);
                  EXPECT_CLOSE(ds, D2(slo, a, b, k.i, k.j), 1e-5);
                }
              }
              // Threshold and slope are taken at a level of F, not of psi, so gamma and lambda do
              // not enter and any derivative involving them is 0.
              for (int16_t code : {GAMMA, LAMBDA, wrt_both(GAMMA, ALPHA), wrt_both(BETA, LAMBDA),
                                   wrt_both(GAMMA, LAMBDA)}) {
                // The 7s show that the zeros are really written, not left over from the caller.
                double dt = 7, ds = 7;
                ThresholdAndSlope(c.fn, p, y, &dt, &ds, code, logSlopes);
                EXPECT_EQ(dt, 0.0);
                EXPECT_EQ(ds, 0.0);
              }
            }
    });
  }
}

TEST_F(ModelParams, DiffPsiMatchesDifferencesOfPsi) {
  ExpectClean([] {
    for (const ShapeCase& c : Shapes()) {
      const double a = c.alphas[1], b = c.betas[0];
      for (double k : c.ks) {
        const double x = c.xAt(a, b, k);
        SCOPED_TRACE(::testing::Message() << c.name << " x=" << x);
        const double p0[4] = {a, b, 0.1, 0.05};
        // psi as a function of two of the four parameters
        auto psiOf = [&](int i, int j) {
          // The indexes are captured by value because they are psiOf's own arguments and end when
          // it returns. The rest is captured by reference and stays alive for the loop body that
          // uses the result.
          return Fn2([&, i, j](double u, double v) {
            double p[4] = {p0[0], p0[1], p0[2], p0[3]};
            p[i] = u;
            // Written second, so with i equal to j it would overwrite u. That is why diagonal
            // derivatives pair the parameter with another one.
            p[j] = v;
            double psi;
            // Only the psi output matters here; the derivative returned for GAMMA is thrown away.
            DiffPsi(c.fn, p, x, &psi, GAMMA);
            return psi;
          });
        };
        double psi = NaN;
        DiffPsi(c.fn, p0, x, &psi, ALPHA);
        EXPECT_DOUBLE_EQ(psi, 0.1 + 0.85 * c.fn(0, x, a, b, solve, F));
        // The loop index serves both as array position and as derivative code, so the codes ALPHA
        // to LAMBDA have to match the parameter order 0 to 3.
        for (int16_t i = 0; i < 4; ++i) {
          const int other = i == 0 ? 1 : 0;
          EXPECT_CLOSE(DiffPsi(c.fn, p0, x, nullptr, i),
                       D1(psiOf(i, other), p0[i], p0[other], 0), c.tol);
          for (int16_t j = 0; j < 4; ++j) {
            SCOPED_TRACE(::testing::Message() << "pair " << i << ", " << j);
            const double d2 = DiffPsi(c.fn, p0, x, nullptr, wrt_both(i, j));
            // Compared exactly, not within a tolerance, so both orders of a pair must give the
            // identical number.
            EXPECT_EQ(d2, DiffPsi(c.fn, p0, x, nullptr, wrt_both(j, i)));
            if (i == j)
              EXPECT_CLOSE(d2, D2(psiOf(i, other), p0[i], p0[other], 0, 0), 10 * c.tol);
            else
              EXPECT_CLOSE(d2, D2(psiOf(i, j), p0[i], p0[j], 0, 1), 10 * c.tol);
          }
        }
        // Gamma enters psi as gamma times (1 - F), so differentiating by gamma and then alpha
        // leaves minus dF/dalpha. Gamma and lambda never multiply each other, hence the 0 on the
        // next check.
        EXPECT_EQ(DiffPsi(c.fn, p0, x, nullptr, wrt_both(GAMMA, ALPHA)),
                  -c.fn(NaN, x, a, b, derivative, ALPHA));
        EXPECT_EQ(DiffPsi(c.fn, p0, x, nullptr, wrt_both(GAMMA, LAMBDA)), 0.0);
      }
    }
  });
  const double p[4] = {1, 1, 0, 0};
  // The shape functions use these codes, but psi is differentiated only by its four parameters. A
  // pair is refused even if just one half is out of range.
  for (int16_t code : {X, DFDX, wrt_both(ALPHA, X)}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ErrorOf([&] { DiffPsi(VekLogistic, p, 1, nullptr, code); }),
              "DiffPsi(): illegal value for argument 'wrt'");
  }
}

TEST_F(ModelParams, ExpectedValues) {
  ExpectClean([] {
    const double p[4] = {2, 0.5, 0.25, 0.05};
    const double xs[3] = {1, 2, 3};
    // A null output pointer makes ExpectedValues allocate the array, and the caller then has to
    // Destroy it.
    double* out = ExpectedValues(nullptr, 3, xs, VekLogistic, p, "data");
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(out[i], 0.25 + 0.7 / (1 + std::exp((2 - xs[i]) / 0.5)));
    Destroy(out);
    // A buffer passed in is filled and handed back as the same pointer, so there is nothing to
    // destroy. At x = alpha = 2 the logistic F is 0.5, giving 0.25 + 0.7 * 0.5 = 0.6.
    double mine[3] = {0, 0, 0};
    EXPECT_EQ(ExpectedValues(mine, 3, xs, VekLogistic, p, "data"), mine);
    EXPECT_DOUBLE_EQ(mine[1], 0.25 + 0.7 * 0.5);
  });
  const double bad[4] = {2, 0.5, 1.2, 0.05};
  const double xs[1] = {1};
  EXPECT_EQ(ErrorOf([&] { ExpectedValues(nullptr, 1, xs, VekLogistic, bad, "my data"); }),
            "error in my data: gamma = 1.2 is outside the permissable range [0, 1)");
}

using ModelReport = ::testing::Test;

std::string Report(const Model& m) { return ExpectClean([&] { ReportModel(&m); }).console; }

TEST_F(ModelReport, DesignLines) {
  // The trailing space belongs to the output: the design text continues on the same line, and the
  // forced-equal case below ends with that space before its newline.
  const std::string head =
      "psi(x) = gamma + (1 - gamma - lambda) * F(x, alpha, beta)\nusing logistic function for F ";
  Model m = MakeModel(VekLogistic);
  EXPECT_EQ(Report(m), head + "and assuming 2AFC design (gamma = 0.5)\n");
  // Written directly, so the parameter stays fixed while its value departs from the 0.5 of a
  // two-interval design, which brings up the note.
  m.params[2].value = 0.4;
  EXPECT_EQ(Report(m),
            head + "and assuming 2AFC design\n(note, however, that gamma has been explicitly "
                   "fixed at 0.4)\n");
  FreeParam(&m, 2);
  EXPECT_EQ(Report(m),
            head + "and assuming 2AFC design\n(note, however, that gamma has been explicitly "
                   "allowed to vary)\n");
  // The steps build on each other. A single-interval design implies no value for gamma, so the
  // fixed 0 is printed as an ordinary fixed parameter.
  m.nIntervals = 1;
  FixParam(&m, 2, 0);
  EXPECT_EQ(Report(m), head + "and assuming single-interval design\ngamma is fixed at 0\n");
  // Gamma is still fixed at 0, yet its line and the design text disappear, because lambda now
  // takes its place in the formula.
  m.lambdaEqualsGamma = true;
  EXPECT_EQ(Report(m),
            "psi(x) = lambda + (1 - lambda - lambda) * F(x, alpha, beta)\nusing logistic function "
            "for F \n(note that upper and lower asymptote offsets are forced to be equal)\n");
}

TEST_F(ModelReport, FixedValuesAndPriors) {
  Model m = MakeModel(VekWeibull);
  ExpectClean([&] {
    SetFlat(&m.params[1].prior, 0, 5);
    const double cosine[] = {0, 0.1};
    SetPrior(&m.params[3].prior, CosinePrior, 2, cosine);
    // CheckModel is not called in this test; it would remove this prior for a Weibull with
    // xAtChance at 0, and the F(0) line would be missing.
    SetFlat(&m.tailDriftPrior, 0, 0.05);
    const double gauss[] = {3, 1};
    SetPrior(&m.shiftPrior, GaussianPrior, 2, gauss);
    SetFlat(&m.slopePrior, 0, 10);
  });
  m.shiftSlopeForm = true;
  // In shift/slope form a fixed first parameter is reported as the threshold, not as alpha,
  // whereas the prior on the second is still listed under beta.
  FixParam(&m, 0, 3.5);
  m.logSlopes = true;
  EXPECT_EQ(Report(m),
            "psi(x) = gamma + (1 - gamma - lambda) * F(x, alpha, beta)\n"
            "using Weibull function for F and assuming 2AFC design (gamma = 0.5)\n"
            "x at F(x)==0.5 is fixed at 3.5\n"
            "beta is constrained within [0, 5]\n"
            "lambda is constrained using a raised cosine within [0, 0.1]\n"
            "F(0) is constrained within [0, 0.05] (no signal present)\n"
            "x at F(x)==0.5 is constrained using a Gaussian prior with mean = 3, std = 1\n"
            "dF/d(log10 x) at F(x)==0.5 is constrained within [0, 10]\n");
  FreeParam(&m, 0);
  FixParam(&m, 1, 2);
  m.logSlopes = false;
  // With log slopes off and cutPsi on, the fixed second parameter is labelled dPsi/dx in place of
  // dF/d(log10 x).
  m.cutPsi = true;
  const std::string r = Report(m);
  EXPECT_NE(r.find("\ndPsi/dx at F(x)==0.5 is fixed at 2\n"), std::string::npos) << r;
}

}  // namespace
}  // namespace kelvora::model_test
