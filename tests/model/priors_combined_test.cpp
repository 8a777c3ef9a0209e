// The product of all priors of a model and the derivatives of its logarithm.
#include "model_test_support.h"

namespace kelvora::model_test {
namespace {

// The braced list supplies both the values and their count, so the number passed to SetPrior can't
// disagree with the array.
void Set(Prior* prior, PriorFunction fn, std::vector<double> args) {
  SetPrior(prior, fn, static_cast<uint16_t>(args.size()), args.data());
}

// Gives a model with no prior set, so a test sees just the priors it adds; left as it is, Priors
// returns 1 at a legal point. The index of each name is also its place in the arrays of parameters
// below: 0 alpha, 1 beta, 2 gamma, 3 lambda.
Model Bare(ShapeFunction shape) {
  Model m{};
  const char* names[] = {"alpha", "beta", "gamma", "lambda"};
  for (int16_t i = 0; i < 4; ++i) InitParam(&m, i, names[i]);
  m.shape = shape;
  m.nIntervals = 1;
  return m;
}

// A Gaussian that is smooth and not too narrow around v.
void Around(Prior* prior, double v) { Set(prior, GaussianPrior, {1.1 * v + 0.1, 0.5 * std::fabs(v) + 0.5}); }

using CombinedPriors = ::testing::Test;

TEST_F(CombinedPriors, ProductOfDensities) {
  ExpectClean([] {
    Model m = Bare(VekLogistic);
    // Densities are not normalised: at alpha 3 this Gaussian around 2 gives exp(-0.5) = 0.6065,
    // with no factor 1 / sqrt(2 pi).
    Set(&m.params[0].prior, GaussianPrior, {2, 1});
    // The beta density works on gamma rescaled to its interval: u = 0.1 / 0.5 = 0.2 and u (1 -
    // u)^2 = 0.128.
    Set(&m.params[2].prior, BetaPrior, {0, 0.5, 2, 3});
    // Applies to the threshold at F = 0.5, which for the logistic is alpha = 3. That is the middle
    // of 0 to 6, where the cosine peaks at 1, so the product is 0.6065 * 0.128 * 1 = 0.0776.
    Set(&m.shiftPrior, CosinePrior, {0, 6});
    const double p[4] = {3, 2, 0.1, 0.05};
    double work[4];
    const double u = 0.1 / 0.5;
    const double expected =
        std::exp(-0.5) * (u * (1 - u) * (1 - u)) * (0.5 + 0.5 * std::cos(3.141592653589793 / 3 * 0));
    EXPECT_DOUBLE_EQ(Priors(&m, p, work, false), expected);
    // With the last argument false, p already holds alpha and beta, and work receives them
    // unchanged.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(work[i], p[i]);
    Model none = Bare(VekGumbel);
    EXPECT_EQ(Priors(&none, p, nullptr, false), 1.0);
  });
}

TEST_F(CombinedPriors, IllegalOrForbiddenPointsGiveZero) {
  embedded::CallResult r = ExpectClean([] {
    Model m = Bare(VekLogistic);
    // gamma + lambda = 1 leaves psi no room to rise, so the point is illegal even though the model
    // has no prior.
    const double sum1[4] = {3, 2, 0.6, 0.4};
    EXPECT_EQ(Priors(&m, sum1, nullptr, false), 0.0);

    Model w = Bare(VekWeibull);
    const double badAlpha[4] = {-1, 2, 0.5, 0};
    EXPECT_EQ(Priors(&w, badAlpha, nullptr, false), 0.0);

    // Beta is 2, outside 0 to 1: a single factor of zero makes the whole product zero.
    Set(&m.params[1].prior, FlatPrior, {0, 1});
    const double p[4] = {3, 2, 0.1, 0.05};
    EXPECT_EQ(Priors(&m, p, nullptr, false), 0.0);

    Model tail = Bare(VekLogistic);
    // The tail drift prior judges F at xAtChance, so moving this x changes the verdict while the
    // parameters stay put: 0.38 lies outside 0 to 0.3, 0.18 inside.
    tail.xAtChance = 2;
    Set(&tail.tailDriftPrior, FlatPrior, {0, 0.3});  // F(2) = 0.38 for alpha 3, beta 2
    EXPECT_EQ(Priors(&tail, p, nullptr, false), 0.0);
    tail.xAtChance = 0;                               // F(0) = 0.18
    EXPECT_EQ(Priors(&tail, p, nullptr, false), 1.0);
  });
  // A zero prior is an ordinary answer, so none of the points above may print or warn.
  EXPECT_EQ(r.console, "");
  EXPECT_TRUE(r.warnings.empty());
}

TEST_F(CombinedPriors, ShiftAndSlopePriors) {
  ExpectClean([] {
    // Weibull with beta 2: the threshold at 0.5 is alpha sqrt(ln 2).
    Model w = Bare(VekWeibull);
    Set(&w.shiftPrior, FlatPrior, {2, 3});
    const double root = std::sqrt(std::log(2.0));
    // Dividing by root places the threshold itself at 3.5, as alpha = 4.204 and 4.204 * 0.8326 =
    // 3.5. The prior on 2 to 3 must reject that threshold; comparing it with alpha would also
    // reject 2.5 / root = 3.003 below.
    const double at35[4] = {3.5 / root, 2, 0.5, 0};
    const double at25[4] = {2.5 / root, 2, 0.5, 0};
    EXPECT_EQ(Priors(&w, at35, nullptr, false), 0.0);
    EXPECT_EQ(Priors(&w, at25, nullptr, false), 1.0);

    double work[4];
    // With the last argument true, the first two entries are threshold and slope. Priors leaves
    // the matching alpha and beta in work even though the threshold 3.5 makes the result 0, and
    // the two checks below solve back to the input.
    const double shiftForm[4] = {3.5, 0.4, 0.5, 0};
    EXPECT_EQ(Priors(&w, shiftForm, work, true), 0.0);
    EXPECT_CLOSE(w.shape(0.5, 0, work[0], work[1], solve, X), 3.5, 1e-12);
    EXPECT_CLOSE(w.shape(0.5, 0, work[0], work[1], solve, DFDX), 0.4, 1e-12);

    // A Weibull threshold or slope that is not positive is forbidden, not a fault.
    Model g = Bare(VekWeibull);
    for (const auto& v : {std::vector<double>{-2.5, 0.4, 0.5, 0}, {2.5, 0, 0.5, 0},
                          {0, 0.4, 0.5, 0}, {2.5, -0.1, 0.5, 0}})
      EXPECT_EQ(Priors(&g, v.data(), nullptr, true), 0.0) << v[0] << ", " << v[1];

    // Logistic, alpha 3, beta 2: slope 0.125 at the threshold 3, 0.8635 per log10 x.
    Model m = Bare(VekLogistic);
    Set(&m.slopePrior, FlatPrior, {0.8, 0.9});
    const double p[4] = {3, 2, 0.1, 0.05};
    EXPECT_EQ(Priors(&m, p, nullptr, false), 0.0);
    m.logSlopes = true;
    EXPECT_EQ(Priors(&m, p, nullptr, false), 1.0);
    // The slope entry has to be in the unit that logSlopes selects, here per log10 x. A plain
    // 0.125 would fall outside the prior.
    const double logForm[4] = {3, 0.125 * 3 * std::log(10.0), 0.1, 0.05};
    EXPECT_EQ(Priors(&m, logForm, nullptr, true), 1.0);
    m.logSlopes = false;
    Set(&m.slopePrior, FlatPrior, {0.11, 0.13});
    EXPECT_EQ(Priors(&m, p, nullptr, false), 1.0);
    // Scaling by 1 - gamma - lambda turns 0.125 into 0.10625, just under the lower bound 0.11.
    m.cutPsi = true;  // the slope of psi: 0.125 * 0.85
    EXPECT_EQ(Priors(&m, p, nullptr, false), 0.0);
  });
}

// Every first and second derivative code against differences of log Priors, with slopes per
// x or per log10 x, of F or of psi (where the slope prior depends on gamma and lambda too).
TEST_F(CombinedPriors, DiffLogAllPriorsMatchesDifferences) {
  // These codes double as indices into p0 and p, which works because they run from 0 to 3 in
  // parameter order.
  std::vector<int16_t> firsts = {ALPHA, BETA, GAMMA, LAMBDA};
  for (int variant = 0; variant < 3; variant++) {
    const bool logSlopes = variant == 1, cutPsi = variant == 2;
    ExpectClean([&] {
      for (const ShapeCase& c : Shapes())
        for (double a : c.alphas)
          for (double b : c.betas) {
            SCOPED_TRACE(::testing::Message() << c.name << " alpha=" << a << " beta=" << b
                                              << (logSlopes ? " log slopes" : "")
                                              << (cutPsi ? " cut on psi" : ""));
            const double p0[4] = {a, b, 0.1, 0.05};
            Model m = Bare(c.fn);
            m.logSlopes = logSlopes;
            m.cutPsi = cutPsi;
            // Around puts the centre off the point, for example at 2.3 for a value of 2, so that
            // the first derivative of the log density is not trivially zero there.
            Around(&m.params[0].prior, a);
            Around(&m.params[1].prior, b);
            Set(&m.params[2].prior, BetaPrior, {0, 0.5, 2, 3});
            Set(&m.params[3].prior, CosinePrior, {0, 0.2});
            double t, s;
            ThresholdAndSlope(c.fn, p0, 0.5, &t, &s, VALUE, logSlopes);
            Around(&m.shiftPrior, t);
            // The prior must sit near the slope that Priors will judge, so with cutPsi the slope
            // of F is scaled by 1 - 0.1 - 0.05 = 0.85.
            Around(&m.slopePrior, cutPsi ? s * (1 - p0[2] - p0[3]) : s);
            if (c.fn != VekWeibull) {
              m.xAtChance = c.xAt(a, b, c.ks[0]);
              Around(&m.tailDriftPrior, c.fn(0, m.xAtChance, a, b, solve, F));
            }
            auto logPrior = [&](int i, int j) {
              // i and j are captured by value because the returned function outlives this call;
              // the rest lives in the enclosing scope.
              return Fn2([&, i, j](double u, double v) {
                double p[4] = {p0[0], p0[1], p0[2], p0[3]};
                p[i] = u;
                // Written second, v would overwrite u if i and j were equal. The callers therefore
                // pass a different index as the partner when they differentiate twice in one
                // parameter.
                p[j] = v;
                return std::log(Priors(&m, p, nullptr, false));
              });
            };
            for (int16_t i : firsts) {
              const int other = i == 0 ? 1 : 0;
              EXPECT_CLOSE(DiffLogAllPriors(&m, p0, i), D1(logPrior(i, other), p0[i], p0[other], 0),
                           10 * c.tol)
                  << "code " << i;
              for (int16_t j : firsts) {
                // Both orders of each pair come up in the loops, so the code for (alpha, beta) and
                // the one for (beta, alpha) are each compared. Differencing twice loses digits,
                // hence the wider tolerance.
                const double d2 = DiffLogAllPriors(&m, p0, wrt_both(i, j));
                const double fd = i == j ? D2(logPrior(i, other), p0[i], p0[other], 0, 0)
                                         : D2(logPrior(i, j), p0[i], p0[j], 0, 1);
                EXPECT_CLOSE(d2, fd, 100 * c.tol) << "pair " << i << ", " << j;
              }
            }
          }
    });
  }
}

TEST_F(CombinedPriors, DiffLogAllPriorsSpecialCases) {
  ExpectClean([] {
    Model m = Bare(VekLogistic);
    Set(&m.params[0].prior, GaussianPrior, {2, 1});
    Set(&m.params[1].prior, GaussianPrior, {1, 1});
    Set(&m.params[2].prior, GaussianPrior, {0.2, 1});
    const double p[4] = {3, 2, 0.1, 0.05};
    // Priors on alpha and beta alone have no mixed term.
    EXPECT_EQ(DiffLogAllPriors(&m, p, wrt_both(ALPHA, BETA)), 0.0);
    // The log of a Gaussian with centre 2 and width 1 has derivative -(3 - 2) = -1 at alpha 3, and
    // its second derivative is -1 everywhere.
    EXPECT_EQ(DiffLogAllPriors(&m, p, ALPHA), -1.0);
    EXPECT_EQ(DiffLogAllPriors(&m, p, wrt_both(ALPHA, ALPHA)), -1.0);
    // A free gamma would give -(0.1 - 0.2) = 0.1 here. Once fixed it is a constant, so derivatives
    // in it are 0 although its prior is still set.
    FixParam(&m, GAMMA, 0.1);
    EXPECT_EQ(DiffLogAllPriors(&m, p, GAMMA), 0.0);
    EXPECT_EQ(DiffLogAllPriors(&m, p, wrt_both(ALPHA, GAMMA)), 0.0);
    // The product is 0 here and its logarithm is minus infinity, so the derivative is NaN and not
    // a number that could pass for a flat prior.
    const double illegal[4] = {3, 2, 0.6, 0.4};
    EXPECT_TRUE(std::isnan(DiffLogAllPriors(&m, illegal, ALPHA)));
  });
}

}  // namespace
}  // namespace kelvora::model_test
