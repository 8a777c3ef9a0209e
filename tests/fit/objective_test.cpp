// The objective against the binomial likelihood written out, its derivatives against finite
// differences, the threshold and slope derivatives, and one refit.
#include <gtest/gtest.h>

#include <string>

#include "fit_support.h"

namespace kelvora::fittest {
namespace {

// One row of the table the tests loop over. The entries of p are the two shape parameters, then
// gamma, then lambda. None may be 0, because the finite differences below take steps proportional
// to each value and a zero would give a zero step.
struct Shape {
  const char* name;
  ShapeFunction f;
  double p[4];  // a legal interior parameter vector for the data below
};

// The order matters: tests below take row 0 as the logistic, to set against a Gumbel model, and
// row 3 as the Weibull.
const Shape kShapes[] = {
    {"logistic", VekLogistic, {2.2, 0.6, 0.1, 0.03}},
    {"cumulative Gaussian", VekCumulativeGaussian, {2.3, 0.9, 0.15, 0.02}},
    {"Gumbel", VekGumbel, {2.6, 0.7, 0.05, 0.04}},
    {"Weibull", VekWeibull, {2.5, 3.0, 0.2, 0.05}},
};

// Every x is positive, as log x needs for the Weibull, and every count is non-zero, so both log
// terms are exercised at every level.
DataSet* SomeData() {
  return MakeData({0.8, 1.5, 2.0, 2.5, 3.1, 4.0}, {3, 6, 11, 17, 25, 28}, {27, 22, 19, 10, 5, 2});
}

// Minus the binomial log-likelihood without coefficients, with std::log.
double NegLogLikelihood(ShapeFunction f, const double* p, const DataSet* d, bool tied = false) {
  // With tied asymptotes lambda serves as gamma too, and p[2] is never read.
  const double g = tied ? p[3] : p[2];
  double cost = 0;
  for (uint16_t i = 0; i < d->nPoints; i++) {
    // F is squeezed between gamma and 1 - lambda. For the logistic row at x = 2.2, F = 0.5 and psi
    // = 0.1 + 0.87 * 0.5 = 0.535.
    const double psi = g + (1 - g - p[3]) * f(0, d->x[i], p[0], p[1], solve, F);
    // Zero counts are skipped because 0 * log(0) is NaN, not 0, and would spoil the whole sum.
    if (d->nRight[i] > 0) cost -= d->nRight[i] * std::log(psi);
    if (d->nWrong[i] > 0) cost -= d->nWrong[i] * std::log(1 - psi);
  }
  return cost;
}

TEST(NegLogPosterior, EqualsTheBinomialLikelihoodWithoutPriors) {
  auto r = EngineCall([] {
    DataSet* d = SomeData();
    for (const Shape& s : kShapes) {
      SCOPED_TRACE(s.name);
      Model m = MakeModel(s.f, 1);
      // A fresh context for each shape starts its evaluation count again, so the single call below
      // must leave it at exactly 1.
      FitContext c{d, &m, false};
      EXPECT_NEAR(NegLogPosterior(c, s.p), NegLogLikelihood(s.f, s.p, d), 1e-10);
      EXPECT_EQ(c.evaluations, 1u);
    }
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(NegLogPosterior, ForbiddenAndIllegalVectorsCostInfinity) {
  auto r = EngineCall([] {
    DataSet* d = SomeData();
    Model m = MakeModel(VekLogistic, 1);
    const double limits[2] = {0, 0.05};
    SetPrior(&m.params[3].prior, FlatPrior, 2, limits);
    FitContext priors{d, &m, false};
    // Lambda is 0.01 past the flat prior's upper limit here and exactly on it in the next vector:
    // the limit itself is still allowed.
    const double outside[4] = {2, 1, 0.1, 0.06};
    const double edge[4] = {2, 1, 0.1, 0.05};
    EXPECT_EQ(NegLogPosterior(priors, outside), INF);
    EXPECT_TRUE(std::isfinite(NegLogPosterior(priors, edge)));
    Model free = MakeModel(VekLogistic, 1);
    FitContext none{d, &free, false};
    // Gamma + lambda = 1 leaves F no range at all and is refused even without priors; a sum of
    // 0.99 is still legal.
    const double sum1[4] = {2, 1, 0.6, 0.4};
    const double below1[4] = {2, 1, 0.6, 0.39};
    EXPECT_EQ(NegLogPosterior(none, sum1), INF);
    EXPECT_TRUE(std::isfinite(NegLogPosterior(none, below1)));
    Model w = MakeModel(VekWeibull, 1);
    FitContext weibull{d, &w, false};
    // No prior is set on this model, so the infinite cost comes from the Weibull's need for a
    // positive alpha.
    const double negativeAlpha[4] = {-1, 2, 0, 0};
    EXPECT_EQ(NegLogPosterior(weibull, negativeAlpha), INF);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(NegLogPosterior, ZeroCountsContributeNothingAtImpossibleProbabilities) {
  auto r = EngineCall([] {
    // The Weibull with gamma 0 gives psi = 0 at x = 0: 0 correct there costs nothing.
    DataSet* d = MakeData({0, 2}, {0, 6}, {9, 4});
    Model m = MakeModel(VekWeibull, 1);
    FitContext c{d, &m, false};
    const double p[4] = {2, 2, 0, 0};
    // Only x = 2 counts: there F = 1 - exp(-(2/2)^2) = 0.632, with 6 right and 4 wrong, which
    // costs about 2.752 + 4 = 6.752.
    const double expected = -(6 * std::log(1 - std::exp(-1.0)) + 4 * std::log(std::exp(-1.0)));
    EXPECT_NEAR(NegLogPosterior(c, p), expected, 1e-12);
    // The context points to this data set, so the changed count reaches the next call: one correct
    // answer where psi = 0 has likelihood 0.
    d->nRight[0] = 1;
    EXPECT_EQ(NegLogPosterior(c, p), INF);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(NegLogPosterior, TiedAsymptotesIgnoreTheGammaEntry) {
  auto r = EngineCall([] {
    DataSet* d = SomeData();
    Model m = MakeModel(VekLogistic, 1);
    m.lambdaEqualsGamma = true;
    FitContext c{d, &m, false};
    // The vectors differ only in gamma, 0.1 against 0.4, so exactly equal costs show that the
    // entry is not used.
    const double a[4] = {2.2, 0.6, 0.1, 0.03}, b[4] = {2.2, 0.6, 0.4, 0.03};
    EXPECT_EQ(NegLogPosterior(c, a), NegLogPosterior(c, b));
    EXPECT_NEAR(NegLogPosterior(c, a), NegLogLikelihood(VekLogistic, a, d, true), 1e-10);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(NegLogPosterior, ShiftSlopeVectorsAreTranslatedFirst) {
  auto r = EngineCall([] {
    DataSet* d = SomeData();
    Model m = MakeModel(VekGumbel, 1);
    double p[4] = {2.6, 0.7, 0.05, 0.04};
    FitContext direct{d, &m, false};
    const double value = NegLogPosterior(direct, p);
    // The translation overwrites p with its shift and slope, so the direct value has to be taken
    // before this call.
    TranslateAB(VekGumbel, p, 1, false);
    FitContext shiftSlope{d, &m, true};
    EXPECT_NEAR(NegLogPosterior(shiftSlope, p), value, 1e-9);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// Priors with non-zero log derivatives on parameters and on the slope at F = 0.5.
void AddPriors(Model* m, const double* p) {
  // The Gaussian centres are set off from p itself, since a Gaussian's log derivative is 0 at its
  // mean and a missing prior term would then go unnoticed.
  const double ga[2] = {p[0] + 0.3, 0.8}, gb[2] = {p[1] * 0.8, p[1]};
  const double cg[2] = {0, 0.5}, bl[4] = {0, 0.2, 2, 5};
  SetPrior(&m->params[0].prior, GaussianPrior, 2, ga);
  SetPrior(&m->params[1].prior, GaussianPrior, 2, gb);
  SetPrior(&m->params[2].prior, CosinePrior, 2, cg);
  SetPrior(&m->params[3].prior, BetaPrior, 4, bl);
  double t, s;
  // The slope and shift priors act on derived quantities, so their values at p are computed first
  // and the centres set off from them: 20% above the slope and 0.2 below the threshold.
  ThresholdAndSlope(m->shape, p, 0.5, &t, &s, VALUE, false);
  const double gs[2] = {s * 1.2, s / 2}, gt[2] = {t - 0.2, 0.5};
  SetPrior(&m->slopePrior, GaussianPrior, 2, gs);
  SetPrior(&m->shiftPrior, GaussianPrior, 2, gt);
}

TEST(LogPosteriorDerivative, AgreesWithFiniteDifferencesOfTheObjective) {
  auto r = EngineCall([] {
    DataSet* d = SomeData();
    for (bool withPriors : {false, true}) {
      for (const Shape& s : kShapes) {
        SCOPED_TRACE(std::string(s.name) + (withPriors ? " with priors" : " without priors"));
        Model m = MakeModel(s.f, 1);
        if (withPriors) AddPriors(&m, s.p);
        FitContext c{d, &m, false};
        // The log posterior is minus the objective; central differences with steps relative
        // to each value.
        auto L = [&](const double* q) { return -NegLogPosterior(c, q); };
        double h[4];
        // Steps scale with the parameter, so alpha = 2.2 moves by 2.2e-4 while lambda = 0.03 moves
        // by only 3e-6 and stays well inside its legal range.
        for (int j = 0; j < 4; j++) h[j] = 1e-4 * std::fabs(s.p[j]);
        for (int16_t a = 0; a < 4; a++) {
          double up[4], dn[4];
          std::copy(s.p, s.p + 4, up);
          std::copy(s.p, s.p + 4, dn);
          up[a] += h[a];
          dn[a] -= h[a];
          const double fd = (L(up) - L(dn)) / (2 * h[a]);
          const double an = LogPosteriorDerivative(c, s.p, a);
          EXPECT_NEAR(an, fd, 1e-5 * (1 + std::fabs(fd))) << "first, " << a;
          // Both orders of each pair are checked, so the analytic second derivative must also be
          // symmetric.
          for (int16_t b = 0; b < 4; b++) {
            double q[4][4];
            // The four corners are (+,+), (+,-), (-,+) and (-,-); the mixed difference below adds
            // the first and last and subtracts the middle two.
            const int sa[4] = {1, 1, -1, -1}, sb[4] = {1, -1, 1, -1};
            for (int k = 0; k < 4; k++) {
              std::copy(s.p, s.p + 4, q[k]);
              q[k][a] += sa[k] * h[a];
              q[k][b] += sb[k] * h[b];
            }
            double fd2;
            if (a == b)
              fd2 = (L(up) - 2 * L(s.p) + L(dn)) / (h[a] * h[a]);
            else
              fd2 = (L(q[0]) - L(q[1]) - L(q[2]) + L(q[3])) / (4 * h[a] * h[b]);
            const double an2 = LogPosteriorDerivative(c, s.p, wrt_both(a, b));
            // The tolerance is wider than for first derivatives because dividing by a product of
            // two small steps magnifies rounding error in the objective.
            EXPECT_NEAR(an2, fd2, 2e-4 * (1 + std::fabs(fd2))) << "second, " << a << ", " << b;
          }
        }
      }
    }
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(DiffLoglikelihood, PriorTermsOnlyForFreeParametersOfTheSameShape) {
  auto r = EngineCall([] {
    DataSet* d = SomeData();
    const Shape& s = kShapes[0];
    Model m = MakeModel(s.f, 1);
    AddPriors(&m, s.p);
    // Passing no model gives the pure likelihood derivative, the baseline for the comparisons
    // below.
    const double likelihoodOnly = DiffLoglikelihood(s.f, s.p, BETA, d, nullptr);
    EXPECT_NE(DiffLoglikelihood(s.f, s.p, BETA, d, &m), likelihoodOnly);
    Model other = m;
    // The priors are still in this copy, but they belong to another shape than the one being
    // differentiated and must add nothing.
    other.shape = VekGumbel;
    EXPECT_EQ(DiffLoglikelihood(s.f, s.p, BETA, d, &other), likelihoodOnly);
    // Once beta is fixed, its own prior drops out, and so must the slope and shift priors that
    // AddPriors set, although both depend on beta.
    FixParam(&m, 1, s.p[1]);
    EXPECT_EQ(DiffLoglikelihood(s.f, s.p, BETA, d, &m), likelihoodOnly);
    // Were the baseline 0, the equalities above could hold for a function that returns nothing but
    // zeros.
    EXPECT_NE(likelihoodOnly, 0);
    EXPECT_EQ(DiffLoglikelihood(s.f, s.p, wrt_both(ALPHA, BETA), d, &m),
              DiffLoglikelihood(s.f, s.p, wrt_both(BETA, ALPHA), d, &m));
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(Derivs, FillsEachCutColumnAndZerosFixedParameters) {
  auto r = EngineCall([] {
    const Shape& s = kShapes[3];
    Model m = MakeModel(s.f, 2);
    FixParam(&m, 2, 0.5);
    const double cuts[3] = {0.2, 0.5, 0.8};
    matrix* tm = m_new(M_ALLOCATE, 2, 4, 3);
    matrix* sm = m_new(M_ALLOCATE, 2, 4, 3);
    // The filler value makes any cell that Derivs fails to write show up, including the fixed
    // parameter's, which must be set to 0.
    for (int k = 0; k < 12; k++) tm->data[k] = sm->data[k] = -99;
    Derivs(tm, sm, &m, s.f, s.p, 3, cuts);
    for (int i = 0; i < 3; i++)
      for (int16_t j = 0; j < 4; j++) {
        SCOPED_TRACE(testing::Message() << "cut " << i << ", parameter " << j);
        double dt = 0, ds = 0;
        if (j != 2) ThresholdAndSlope(s.f, s.p, cuts[i], &dt, &ds, j, false);
        // Parameters run fastest and each cut has its own column of 4: cut 2, parameter 1 is
        // element 1 + 4 * 2 = 9.
        EXPECT_EQ(tm->data[j + 4 * i], dt);
        EXPECT_EQ(sm->data[j + 4 * i], ds);
      }
    EXPECT_NE(tm->data[0], 0);
    // Matrices of results not wanted in the run have no rows and are left alone.
    matrix* none = m_new(nullptr, 2, 0, 3);
    Derivs(none, none, &m, s.f, s.p, 3, cuts);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(FitCore, TiedAsymptotesAndFailedSearches) {
  auto r = EngineCall([] {
    DataSet* d = SomeData();
    Model m = MakeModel(VekLogistic, 1);
    const double limits[2] = {0, 0.1};
    SetPrior(&m.params[3].prior, FlatPrior, 2, limits);
    m.lambdaEqualsGamma = true;
    FitContext c{d, &m, false};
    // Gamma starts at 0.3, far from lambda's 0.03, so the equality checked after the fit cannot
    // come from the start values.
    const double start[4] = {2.2, 0.6, 0.3, 0.03};
    // The step sizes must be set before FitCore searches with this context; the first two are used
    // again for the empty problem below.
    PsychSetSimplexSizes(c, start);
    const bool free[4] = {true, true, true, true};
    double out[4];
    EXPECT_EQ(FitCore(c, start, out, free, false, nullptr), 0);
    EXPECT_EQ(out[2], out[3]);
    EXPECT_NE(out[0], start[0]);
    EXPECT_GT(c.evaluations, 0u);

    // Without data and priors the objective is 0 everywhere: the search cannot converge.
    DataSet empty{};
    Model bare = MakeModel(VekLogistic, 1);
    FitContext nothing{&empty, &bare, false, {c.simplexSizes[0], c.simplexSizes[1], 0.004, 0.004}};
    EXPECT_EQ(FitCore(nothing, start, out, free, false, nullptr), -1);
    // A failed search must not leave a half-finished estimate: every output becomes NaN.
    for (double v : out) EXPECT_TRUE(std::isnan(v));
  });
  EXPECT_FALSE(r.failed) << r.error;
}

}  // namespace
}  // namespace kelvora::fittest
