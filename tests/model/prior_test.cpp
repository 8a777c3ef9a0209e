// The four kinds of prior, setting and reporting a prior, and the log-derivatives of one.
#include "model_test_support.h"

namespace kelvora::model_test {
namespace {

// Tests the prior functions, which answer several kinds of request through one signature chosen by
// a mode argument, and the record that pairs such a function with its arguments. Make builds a
// record through SetPrior, which validates the arguments and raises an engine error on bad ones,
// so it has to run inside a host call. Density then evaluates the record, and its derivatives are
// held against finite differences, first for the prior alone and then through the chain rule for a
// quantity of two variables.
Prior Make(PriorFunction fn, std::vector<double> args) {
  Prior p{};
  SetPrior(&p, fn, static_cast<uint16_t>(args.size()), args.data());
  return p;
}

double Density(Prior& p, double x, int16_t order = 0) { return p.fn(evaluate, p.args, x, order); }

TEST(PriorKinds, DensitiesAtKnownPoints) {
  ExpectClean([] {
    // The limits are given in reverse, and the next two checks show they are stored in ascending
    // order.
    Prior flat = Make(FlatPrior, {0.05, 0});
    EXPECT_EQ(flat.args[0], 0.0);
    EXPECT_EQ(flat.args[1], 0.05);
    // Densities are not normalised: a flat prior is 1 inside its limits whatever the width, and
    // both limits count as inside.
    EXPECT_EQ(Density(flat, 0), 1.0);
    EXPECT_EQ(Density(flat, 0.05), 1.0);
    EXPECT_EQ(Density(flat, 0.0500001), 0.0);
    EXPECT_EQ(Density(flat, -1e-9), 0.0);
    EXPECT_EQ(Density(flat, 0.02, 1), 0.0);
    EXPECT_EQ(Density(flat, 0.02, 2), 0.0);
    // The flat prior returns 0 even for order 3, while the other kinds return NaN for an order
    // they do not support.
    EXPECT_EQ(Density(flat, 0.02, 3), 0.0);

    Prior cosine = Make(CosinePrior, {2, 4});
    EXPECT_EQ(Density(cosine, 3), 1.0);
    // Halfway between the edge at 2 and the peak at 3 the curve is (1 + cos(pi / 2)) / 2 = 0.5.
    EXPECT_DOUBLE_EQ(Density(cosine, 2.5), 0.5);
    for (double x : {2.0, 4.0, 1.9, 4.1}) EXPECT_EQ(Density(cosine, x), 0.0) << x;
    EXPECT_EQ(Density(cosine, 3, 1), 0.0);
    EXPECT_EQ(Density(cosine, 5, 2), 0.0);
    EXPECT_TRUE(std::isnan(Density(cosine, 3, 3)));

    Prior uniformBeta = Make(BetaPrior, {-1, 3, 1, 1});
    for (double x : {-0.5, 1.0, 2.9}) EXPECT_DOUBLE_EQ(Density(uniformBeta, x), 1.0) << x;
    EXPECT_EQ(Density(uniformBeta, 3.5), 0.0);
    // The argument is first scaled to the unit interval, then z^(p-1) (1-z)^(q-1) is taken without
    // a normalising factor. For p = 2 and q = 1 that is z itself, so 0.25 gives 0.25 with slope 1.
    Prior beta21 = Make(BetaPrior, {0, 1, 2, 1});
    EXPECT_DOUBLE_EQ(Density(beta21, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(Density(beta21, 0.25, 1), 1.0);
    EXPECT_TRUE(std::isnan(Density(beta21, 0.25, -1)));

    Prior gauss = Make(GaussianPrior, {1, 2});
    EXPECT_EQ(Density(gauss, 1), 1.0);
    EXPECT_DOUBLE_EQ(Density(gauss, 3), std::exp(-0.5));
    EXPECT_TRUE(std::isnan(Density(gauss, 3, 5)));
  });
}

TEST(PriorKinds, DerivativesMatchDifferences) {
  ExpectClean([] {
    struct Row {
      const char* name;
      PriorFunction fn;
      std::vector<double> args;
      std::vector<double> xs;
    };
    // The points lie well inside each support, because a difference taken across an edge would not
    // match the derivative there. With p below 1 the beta density also grows without bound towards
    // its lower limit.
    const Row rows[] = {
        {"flat", FlatPrior, {0, 1}, {0.3}},
        {"raised cosine", CosinePrior, {2, 4}, {2.3, 2.9, 3.6}},
        {"beta", BetaPrior, {1, 3, 2.5, 3.5}, {1.2, 1.7, 2.6}},
        {"beta with p < 1", BetaPrior, {0, 1, 0.7, 2}, {0.2, 0.8}},
        {"Gaussian", GaussianPrior, {1, 2}, {-2.5, 0.4, 2.2}},
    };
    for (const Row& r : rows) {
      Prior p = Make(r.fn, r.args);
      for (double x : r.xs) {
        SCOPED_TRACE(::testing::Message() << r.name << " at " << x);
        const Fn2 d0 = [&](double u, double) { return Density(p, u, 0); };
        // The second derivative is checked as a first difference of the analytic first one, which
        // avoids dividing by a squared step and allows the tight tolerance.
        const Fn2 d1 = [&](double u, double) { return Density(p, u, 1); };
        EXPECT_CLOSE(Density(p, x, 1), D1(d0, x, 0, 0), 1e-7);
        EXPECT_CLOSE(Density(p, x, 2), D1(d1, x, 0, 0), 1e-7);
      }
    }
  });
}

TEST(PriorKinds, OtherModes) {
  ExpectClean([] {
    Prior gauss = Make(GaussianPrior, {1, 2});
    // The sign of the third argument picks the end. The Gaussian's support is cut at three
    // standard deviations: 1 - 6 = -5 and 1 + 6 = 7.
    EXPECT_EQ(gauss.fn(support_limit, gauss.args, -1, 0), -5.0);
    EXPECT_EQ(gauss.fn(support_limit, gauss.args, 1, 0), 7.0);
    Prior beta = Make(BetaPrior, {1, 3, 2, 2});
    EXPECT_EQ(beta.fn(support_limit, beta.args, -1, 0), 1.0);
    // Only a negative argument selects the lower end; 0 and NaN both give the upper one.
    EXPECT_EQ(beta.fn(support_limit, beta.args, 0, 0), 3.0);
    EXPECT_EQ(beta.fn(support_limit, beta.args, NaN, 0), 3.0);

    struct Row {
      PriorFunction fn;
      std::vector<double> args;
      double count;
      const char* kind;
      const char* description;
    };
    const Row rows[] = {
        {FlatPrior, {0, 0.05}, 2, "flat", "%s is constrained within [0, 0.05]"},
        {CosinePrior, {2, 4}, 2, "raised cosine",
         "%s is constrained using a raised cosine within [2, 4]"},
        {BetaPrior, {0, 1, 2, 3}, 4, "beta",
         "%s is constrained within [0, 1] using a beta function with params (2, 3)"},
        {GaussianPrior, {1, 0.5}, 2, "Gaussian",
         "%s is constrained using a Gaussian prior with mean = 1, std = 0.5"},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.kind);
      Prior p = Make(r.fn, r.args);
      EXPECT_EQ(p.fn(count_args, p.args, 0, 0), r.count);
      EXPECT_EQ(p.fn(kind_name, p.args, 0, 0), 1.0);
      // The text modes leave their result in this shared string, and the next such call overwrites
      // it, so read it before asking again.
      EXPECT_STREQ(gPriorString, r.kind);
      EXPECT_EQ(p.fn(describe, p.args, 0, 0), 1.0);
      EXPECT_STREQ(gPriorString, r.description);
    }
  });
  for (PriorFunction fn : {FlatPrior, CosinePrior, BetaPrior, GaussianPrior}) {
    // Chosen to be legal arguments for each kind, so the unknown mode is the only thing left to
    // complain about.
    double args[5] = {0, 1, 1, 1, 0};
    EXPECT_EQ(ErrorOf([&] { fn(6, args, 0, 0); }), "unknown mode 6 in Bayesian prior function");
  }
}

TEST(PriorKinds, ArgumentChecks) {
  struct Row {
    const char* name;
    PriorFunction fn;
    std::vector<double> args;
    std::string error;
  };
  // Infinite limits are legal for the flat prior only. When both faults are present the kinds
  // differ: the beta prior stops at the infinite first argument, but the Gaussian reports the NaN
  // even though an infinity precedes it.
  const Row rows[] = {
      {"flat NaN", FlatPrior, {0, NaN}, "flat prior arguments cannot be NaN"},
      {"flat infinite", FlatPrior, {-INF, INF}, ""},
      {"cosine NaN", CosinePrior, {NaN, 1}, "cosine prior arguments cannot be NaN"},
      {"cosine infinite", CosinePrior, {0, INF}, "cosine prior arguments cannot be infinite"},
      {"beta infinite before later NaN", BetaPrior, {-INF, 1, NaN, 1},
       "beta prior arguments cannot be infinite"},
      {"beta NaN", BetaPrior, {0, 1, NaN, 1}, "beta prior arguments cannot be NaN"},
      {"beta p", BetaPrior, {0, 1, 0, 1}, "beta prior arguments 3 and 4 must be positive"},
      {"beta q", BetaPrior, {1, 0, 2, -1}, "beta prior arguments 3 and 4 must be positive"},
      {"Gaussian NaN after infinite", GaussianPrior, {INF, NaN},
       "Gaussian prior arguments cannot be NaN"},
      {"Gaussian infinite", GaussianPrior, {INF, 1}, "Gaussian prior arguments cannot be infinite"},
      {"Gaussian sd 0", GaussianPrior, {1, 0}, "standard deviation of Gaussian prior cannot be <= 0"},
      {"flat count", FlatPrior, {0, 1, 2}, "flat prior takes 2 numerical arguments - received 3"},
      {"beta count", BetaPrior, {0, 1}, "beta prior takes 4 numerical arguments - received 2"},
      {"cosine count", CosinePrior, {}, "raised cosine prior takes 2 numerical arguments - received 0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Prior p{};
    EXPECT_EQ(ErrorOf([&] { p = Make(r.fn, r.args); }), r.error);
    // After an error the assignment never happens, so p keeps its null function.
    EXPECT_EQ(p.fn, r.error.empty() ? r.fn : nullptr);
  }
  // The failed record keeps its function, though the error ends the call.
  Prior p{};
  const double three[] = {0, 1, 2};
  // SetPrior writes to p directly here, so what it stored before refusing the count stays visible.
  // A null function afterwards clears the record.
  ErrorOf([&] { SetPrior(&p, FlatPrior, 3, three); });
  EXPECT_EQ(p.fn, FlatPrior);
  ExpectClean([&] { SetPrior(&p, nullptr, 0, nullptr); });
  EXPECT_EQ(p.fn, nullptr);
}

TEST(PriorRecord, ReportPrior) {
  Prior flat{};
  embedded::CallResult r = ExpectClean([&] {
    flat = Make(FlatPrior, {0, 0.05});
    // The return value tells the caller whether a line was printed. No newline is added, so ending
    // the line is up to the caller.
    EXPECT_NE(ReportPrior("lambda", &flat), 0);
  });
  EXPECT_EQ(r.console, "lambda is constrained within [0, 0.05]");
  Prior none{};
  // An empty record and a null pointer both mean there is no prior: nothing is printed and 0 comes
  // back.
  r = ExpectClean([&] {
    EXPECT_EQ(ReportPrior("lambda", &none), 0);
    EXPECT_EQ(ReportPrior("lambda", nullptr), 0);
  });
  EXPECT_EQ(r.console, "");
}

// log p(q(theta)) for a quantity q with known derivatives: q = u^2 v, in (u, v).
TEST(PriorRecord, LogDerivativesFollowTheChainRule) {
  ExpectClean([] {
    Prior gauss = Make(GaussianPrior, {1, 2});
    Prior beta = Make(BetaPrior, {0, 3, 2.5, 1.5});
    Prior cosine = Make(CosinePrior, {-1, 4});
    for (Prior* prior : {&gauss, &beta, &cosine}) {
      // These give q of about 0.83 and 1.57, inside the supports [0, 3] and [-1, 4], so the
      // logarithm stays finite.
      for (double u : {0.8, 1.1}) {
        const double v = 1.3;
        SCOPED_TRACE(::testing::Message() << "u=" << u);
        const Fn2 logp = [&](double uu, double vv) {
          return std::log(prior->fn(evaluate, prior->args, uu * uu * vv, 0));
        };
        // The functions know nothing of u and v. The caller supplies q with its first derivatives
        // and, for the second order, the mixed one, since log p contributes (log p)'' qu qv + (log
        // p)' quv.
        const double q = u * u * v, qu = 2 * u * v, qv = u * u, quu = 2 * v, quv = 2 * u;
        EXPECT_CLOSE(DiffLogPrior(q, qu, prior), D1(logp, u, v, 0), 1e-7);
        EXPECT_CLOSE(DiffLogPrior(q, qv, prior), D1(logp, u, v, 1), 1e-7);
        EXPECT_CLOSE(Diff2LogPrior(q, qu, qu, quu, prior), D2(logp, u, v, 0, 0), 1e-5);
        EXPECT_CLOSE(Diff2LogPrior(q, qu, qv, quv, prior), D2(logp, u, v, 0, 1), 1e-5);
      }
    }
    EXPECT_TRUE(std::isnan(Diff2LogPrior(5, 1, 1, 0, &beta)));  // density 0 outside
    Prior none{};
    // Without a prior the contribution is 0, so callers can add the result without testing for one
    // first.
    EXPECT_EQ(DiffLogPrior(1, 1, &none), 0.0);
    EXPECT_EQ(Diff2LogPrior(1, 1, 1, 1, nullptr), 0.0);
  });
}

}  // namespace
}  // namespace kelvora::model_test
