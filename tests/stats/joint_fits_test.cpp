// Joint fits of several conditions against their own fits, a profile likelihood and the exact
// maximum of a binomial GLM with one coefficient per condition.
#include <algorithm>
#include <cstring>
#include <functional>

#include "fit/joint_cost.h"
#include "fit/psychometric_cost.h"
#include "stats/joint_bootstrap.h"
#include "stats/joint_fits.h"
#include "stats/joint_simulation.h"
#include "stats_support.h"

namespace kelvora::statstest {
namespace {

struct Condition {
  std::vector<double> x, right, wrong;
};

// Three conditions of a 2AFC experiment, 40 trials a block, the thresholds apart.
const std::vector<Condition> kThree = {
    {{1, 1.5, 2, 3, 4, 6}, {21, 24, 29, 36, 38, 38}, {19, 16, 11, 4, 2, 2}},
    {{1, 1.5, 2, 3, 4, 6}, {20, 22, 25, 31, 36, 39}, {20, 18, 15, 9, 4, 1}},
    {{1, 1.5, 2, 3, 4, 6}, {20, 20, 23, 27, 33, 37}, {20, 20, 17, 13, 7, 3}},
};

DataSet* MakeData(const Condition& c) {
  DataSet* d = New<DataSet>();
  AllocateDataSet(d, static_cast<uint16_t>(c.x.size()));
  for (size_t i = 0; i < c.x.size(); i++) {
    d->x[i] = c.x[i];
    d->nRight[i] = c.right[i];
    d->nWrong[i] = c.wrong[i];
  }
  return d;
}

ConditionData MakeConditions(const std::vector<Condition>& conditions) {
  ConditionData data;
  for (const Condition& c : conditions) data.push_back(MakeData(c));
  return data;
}

// How each parameter maps onto theta: its own per condition, one shared, or fixed at the
// model's value.
enum class Role { kFree, kShared, kFixed };

JointSetup MakeSetup(const Model& base, const Role (&roles)[4], uint16_t conditions) {
  uint16_t nTheta = 0;
  for (Role s : roles) nTheta += s == Role::kFree ? conditions : s == Role::kShared ? 1 : 0;
  JointSetup setup;
  setup.map = ParameterMap(conditions, nTheta);
  uint16_t j = 0;
  for (int k = 0; k < 4; k++) {
    for (uint16_t c = 0; c < conditions; c++) {
      if (roles[k] == Role::kFixed)
        setup.map.Offset(c, k) = base.params[k].value;
      else
        setup.map.Weight(c, k, roles[k] == Role::kFree ? j + c : j) = 1;
    }
    j += roles[k] == Role::kFree ? conditions : roles[k] == Role::kShared ? 1 : 0;
  }
  for (uint16_t c = 0; c < conditions; c++) {
    Model m = base;
    for (int k = 0; k < 4; k++)
      if (roles[k] == Role::kFixed) FixParam(&m, static_cast<int16_t>(k), base.params[k].value);
    setup.models.push_back(m);
  }
  CompleteJointSetup(setup);
  return setup;
}

// Weibull 2AFC, lambda flat on [0, 0.05] as a job has it by default.
Model TwoAfcLapseModel() {
  Model m = MakeModel(VekWeibull, 2);
  FixParam(&m, 2, 0.5);
  const double limits[2] = {0, 0.05};
  SetPrior(&m.params[3].prior, FlatPrior, 2, limits);
  return m;
}

TEST(JointFit, EveryParameterFreeIsEachConditionsOwnFit) {
  auto r = EngineCall([] {
    const Model base = TwoAfcLapseModel();
    const JointSetup setup =
        MakeSetup(base, {Role::kFree, Role::kFree, Role::kFixed, Role::kFree}, 3);
    ASSERT_TRUE(setup.separable);
    const ConditionData data = MakeConditions(kThree);
    std::vector<double> theta(setup.map.nTheta);
    ASSERT_EQ(FitJointData(setup, data, theta.data()), 0);
    for (uint16_t c = 0; c < 3; c++) {
      SCOPED_TRACE(c);
      Model own = base;
      double single[4];
      ASSERT_EQ(FitPsychometricFunction(data[c], &own, single, {}), 0);
      double joint[4];
      setup.map.Apply(theta.data(), c, joint);
      for (int k = 0; k < 4; k++) EXPECT_EQ(joint[k], single[k]) << "parameter " << k;
    }

    // The same model searched as one, from the conditions' own fits: the same maximum.
    JointSetup searched = setup;
    searched.separable = false;
    std::vector<double> together(setup.map.nTheta);
    ASSERT_EQ(FitJointData(searched, data, together.data()), 0);
    JointContext context = MakeJointContext(setup, data);
    const double own = JointNegLogPosterior(context, theta.data());
    EXPECT_NEAR(JointNegLogPosterior(context, together.data()), own, 1e-9 * own);
  });
  ASSERT_FALSE(r.failed) << r.error;
}

TEST(JointFit, SharedPriorCountsOnce) {
  auto r = EngineCall([] {
    Model base = TwoAfcLapseModel();
    const double shape[4] = {0, 1, 2, 20};
    SetPrior(&base.params[3].prior, BetaPrior, 4, shape);
    const JointSetup setup =
        MakeSetup(base, {Role::kFree, Role::kFree, Role::kFixed, Role::kShared}, 3);
    const ConditionData data = MakeConditions(kThree);
    const double theta[7] = {2, 2.5, 3, 3, 2.5, 2, 0.02};
    JointContext context = MakeJointContext(setup, data);
    const Prior& prior = base.params[3].prior;
    double args[5];
    std::memcpy(args, prior.args, sizeof args);
    const double density = prior.fn(evaluate, args, 0.02, 0);
    double eachOwn = 0;
    for (uint16_t c = 0; c < 3; c++) {
      double p[4];
      setup.map.Apply(theta, c, p);
      FitContext own{data[c], &setup.models[c], false};
      eachOwn += NegLogPosterior(own, p);
    }
    // The prior counts in one condition, not in three.
    EXPECT_NEAR(JointNegLogPosterior(context, theta), eachOwn + 2 * std::log(density), 1e-9);
    const double outside[7] = {2, 2.5, 3, 3, 2.5, 2, -0.01};
    EXPECT_EQ(JointNegLogPosterior(context, outside), INF);
  });
  ASSERT_FALSE(r.failed) << r.error;
}

// The best log-likelihood over alpha and beta of each condition with lambda held at l,
// summed: its maximum over l is the maximum of the model with lambda shared.
double ProfileOverLambda(const ConditionData& data, double l) {
  Model m = TwoAfcLapseModel();
  FixParam(&m, 3, l);
  JointSetup setup = MakeSetup(m, {Role::kFree, Role::kFree, Role::kFixed, Role::kFixed}, 3);
  std::vector<double> theta(setup.map.nTheta);
  EXPECT_EQ(FitJointData(setup, data, theta.data()), 0);
  return JointLogLikelihood(setup, data, theta.data());
}

// Three conditions whose shared lapse rate belongs on the lower bound of its prior, 0.
const std::vector<Condition> kNoLapses = {
    {{1, 1.5, 2, 3, 4, 6}, {21, 24, 29, 35, 39, 40}, {19, 16, 11, 5, 1, 0}},
    {{1, 1.5, 2, 3, 4, 6}, {20, 22, 25, 31, 36, 39}, {20, 18, 15, 9, 4, 1}},
    {{1, 1.5, 2, 3, 4, 6}, {20, 20, 23, 27, 33, 38}, {20, 20, 17, 13, 7, 2}},
};

TEST(JointFit, SharedLapseAgainstTheProfileLikelihood) {
  for (const std::vector<Condition>* conditions : {&kThree, &kNoLapses}) {
  SCOPED_TRACE(conditions == &kThree ? "inside the range" : "on its lower bound");
  auto r = EngineCall([&] {
    const ConditionData data = MakeConditions(*conditions);
    const JointSetup setup =
        MakeSetup(TwoAfcLapseModel(), {Role::kFree, Role::kFree, Role::kFixed, Role::kShared}, 3);
    ASSERT_FALSE(setup.separable);
    std::vector<double> theta(setup.map.nTheta);
    ASSERT_EQ(FitJointData(setup, data, theta.data()), 0);
    const double joint = JointLogLikelihood(setup, data, theta.data());

    // Golden-section search of the profile over the prior's range [0, 0.05].
    const double phi = (std::sqrt(5.0) - 1) / 2;
    double lo = 0, hi = 0.05;
    double a = hi - phi * (hi - lo), b = lo + phi * (hi - lo);
    double fa = ProfileOverLambda(data, a), fb = ProfileOverLambda(data, b);
    for (int i = 0; i < 40; i++) {
      if (fa > fb) {
        hi = b, b = a, fb = fa;
        a = hi - phi * (hi - lo);
        fa = ProfileOverLambda(data, a);
      } else {
        lo = a, a = b, fa = fb;
        b = lo + phi * (hi - lo);
        fb = ProfileOverLambda(data, b);
      }
    }
    const double best =
        std::max({fa, fb, ProfileOverLambda(data, 0), ProfileOverLambda(data, 0.05)});
    EXPECT_GE(joint, best - 1e-6);
    EXPECT_LE(joint, best + 1e-6);
    EXPECT_NEAR(theta[6], 0.5 * (lo + hi), 2e-3);
  });
  ASSERT_FALSE(r.failed) << r.error;
  }
}

// The first condition steps from chance to all correct between x = 2 and x = 3: along its beta
// the likelihood rises without end, and with the lapse rate shared the joint search has to
// take that condition's beta onto the steepness guard as a single fit does.
const std::vector<Condition> kOneStep = {
    {{1, 1.5, 2, 3, 4, 6}, {20, 20, 20, 40, 40, 40}, {20, 20, 20, 0, 0, 0}},
    kThree[1],
    kThree[2],
};

TEST(JointFit, ASteppingConditionsBetaEndsOnTheSteepnessGuard) {
  auto r = EngineCall([] {
    const ConditionData data = MakeConditions(kOneStep);
    const JointSetup setup =
        MakeSetup(TwoAfcLapseModel(), {Role::kFree, Role::kFree, Role::kFixed, Role::kShared}, 3);
    std::vector<double> theta(setup.map.nTheta);
    bool converged = false;
    ASSERT_EQ(FitJointData(setup, data, theta.data(), &converged), 0);
    EXPECT_TRUE(converged);
    const double guard = SearchRangeOf(data[0], &setup.models[0], false, &theta[0]).upper[1];
    ASSERT_TRUE(std::isfinite(guard));
    EXPECT_EQ(theta[3], guard);  // beta of the first condition
    EXPECT_LT(theta[4], guard);
    // Its own fit with the lapse rate held at the shared one stops there too.
    Model own = TwoAfcLapseModel();
    FixParam(&own, 3, theta[6]);
    double single[4];
    ASSERT_EQ(FitPsychometricFunction(data[0], &own, single, {}), 0);
    EXPECT_EQ(single[1], guard);
    // alpha is nearly free between the two levels: the two fits climb equally high.
    double joint[4];
    setup.map.Apply(theta.data(), 0, joint);
    FitContext context{data[0], &own, false};
    EXPECT_NEAR(NegLogPosterior(context, joint), NegLogPosterior(context, single), 1e-9);
  });
  ASSERT_FALSE(r.failed) << r.error;
}

// Three conditions of five trials a block: many of their refits put a beta on the steepness
// guard or the shared lapse rate on a bound, and some of those stop short of the maximum.
const std::vector<Condition> kFiveTrials = {
    {{1, 1.5, 2, 3, 4, 6}, {3, 3, 4, 5, 5, 5}, {2, 2, 1, 0, 0, 0}},
    {{1, 1.5, 2, 3, 4, 6}, {2, 2, 5, 5, 5, 5}, {3, 3, 0, 0, 0, 0}},
    {{1, 1.5, 2, 3, 4, 6}, {3, 3, 4, 3, 5, 5}, {2, 2, 1, 2, 0, 0}},
};

// The bootstrap's count of refits that stopped short of the maximum against a recount, run by
// run on one thread, of the refits' own word; their rows are kept.
TEST(JointFit, BootstrapCountsTheRefitsThatStopShortAndKeepsThem) {
  auto r = EngineCall([] {
    const ConditionData data = MakeConditions(kFiveTrials);
    const JointSetup setup =
        MakeSetup(TwoAfcLapseModel(), {Role::kFree, Role::kFree, Role::kFixed, Role::kShared}, 3);
    std::vector<double> theta(setup.map.nTheta);
    ASSERT_EQ(FitJointData(setup, data, theta.data()), 0);
    const JointLayout layout{setup.map.nTheta, 3, {0.5}};
    const uint32_t runs = 99;
    const JointBootstrap b =
        RunJointBootstrap(setup, layout, data, theta.data(), runs, 17, 4);

    const JointRefitPlan plan = PlanJointRefits(setup, data, theta.data());
    std::vector<char> stoppedShort(runs, 0), failed(runs, 0);
    SimulateConditions(data, JointPsi(setup, data, theta.data()), runs, 17, 1,
                       [&](uint32_t run, const ConditionData& simulated) {
                         std::vector<double> refit(setup.map.nTheta);
                         bool converged = false;
                         failed[run - 1] = RefitJoint(setup, plan, simulated, refit.data(),
                                                      &converged) != 0;
                         stoppedShort[run - 1] = !failed[run - 1] && !converged;
                       });
    uint32_t recount = 0;
    for (uint32_t run = 0; run < runs; run++) {
      recount += stoppedShort[run];
      EXPECT_EQ(std::isnan(b.quantities[run * b.count]), failed[run] != 0) << run;
    }
    EXPECT_GT(recount, 0u);  // the fixture shows what it is for
    EXPECT_EQ(b.unconverged, recount);
    EXPECT_EQ(b.failed, static_cast<uint32_t>(std::count(failed.begin(), failed.end(), 1)));
  });
  ASSERT_FALSE(r.failed) << r.error;
}

TEST(JointFit, DerivativesAgainstFiniteDifferences) {
  auto r = EngineCall([] {
    const ConditionData data = MakeConditions(kThree);
    // lambda shared, alpha free, beta shared: every kind of column of the map.
    const JointSetup setup =
        MakeSetup(TwoAfcLapseModel(), {Role::kFree, Role::kShared, Role::kFixed, Role::kShared}, 3);
    JointContext context = MakeJointContext(setup, data);
    std::vector<double> theta = {2.1, 2.6, 3.2, 2.4, 0.02};
    const size_t n = theta.size();
    std::vector<double> g(n), H(n * n), E(n * n), gPlus(n), gMinus(n), Hs(n * n);
    ASSERT_TRUE(JointDerivatives(context, theta.data(), g.data(), H.data(), E.data()));
    for (size_t i = 0; i < n; i++) {
      SCOPED_TRACE(i);
      const double h = 1e-6 * std::max(1.0, std::fabs(theta[i]));
      std::vector<double> up = theta, down = theta;
      up[i] += h;
      down[i] -= h;
      const double numeric =
          (JointNegLogPosterior(context, up.data()) - JointNegLogPosterior(context, down.data())) /
          (2 * h);
      EXPECT_NEAR(g[i], numeric, 1e-5 * std::max(1.0, std::fabs(numeric)));
      JointDerivatives(context, up.data(), gPlus.data(), Hs.data(), E.data());
      JointDerivatives(context, down.data(), gMinus.data(), Hs.data(), E.data());
      for (size_t j = 0; j < n; j++) {
        const double second = (gPlus[j] - gMinus[j]) / (2 * h);
        EXPECT_NEAR(H[i * n + j], second, 1e-5 * std::max(1.0, std::fabs(second))) << j;
      }
    }
  });
  ASSERT_FALSE(r.failed) << r.error;
}

// The delta-method variances of the bootstrap-t against the inverse of a finite-difference
// Hessian of the joint objective, on counts at their expectation (where the observed curvature
// of a binomial likelihood is its expected information), with the quantities' gradients by
// finite differences too: a shared slope and lapse rate, each condition's own threshold.
TEST(JointFit, VariancesAgainstAFiniteDifferenceHessian) {
  auto r = EngineCall([] {
    const JointSetup setup =
        MakeSetup(TwoAfcLapseModel(), {Role::kFree, Role::kShared, Role::kFixed, Role::kShared}, 3);
    const std::vector<double> theta = {2.1, 2.6, 3.2, 2.4, 0.02};
    const size_t n = theta.size();
    const std::vector<std::vector<double>> psi =
        JointPsi(setup, MakeConditions(kThree), theta.data());
    std::vector<Condition> expected = kThree;
    for (size_t c = 0; c < expected.size(); c++)
      for (size_t b = 0; b < expected[c].x.size(); b++) {
        const double trials = expected[c].right[b] + expected[c].wrong[b];
        expected[c].right[b] = psi[c][b] * trials;
        expected[c].wrong[b] = trials - expected[c].right[b];
      }
    const ConditionData data = MakeConditions(expected);
    JointContext context = MakeJointContext(setup, data);
    auto f = [&](std::vector<double> t) { return JointNegLogPosterior(context, t.data()); };
    std::vector<double> H(n * n);
    for (size_t i = 0; i < n; i++)
      for (size_t j = 0; j < n; j++) {
        const double hi = 1e-4 * std::max(0.1, std::fabs(theta[i]));
        const double hj = 1e-4 * std::max(0.1, std::fabs(theta[j]));
        std::vector<double> pp = theta, pm = theta, mp = theta, mm = theta;
        pp[i] += hi, pp[j] += hj, pm[i] += hi, pm[j] -= hj;
        mp[i] -= hi, mp[j] += hj, mm[i] -= hi, mm[j] -= hj;
        H[i * n + j] = (f(pp) - f(pm) - f(mp) + f(mm)) / (4 * hi * hj);
      }
    // H^-1 by Gauss-Jordan elimination.
    std::vector<double> inverse(n * n, 0.0);
    for (size_t i = 0; i < n; i++) inverse[i * n + i] = 1;
    for (size_t c = 0; c < n; c++) {
      const double pivot = H[c * n + c];
      for (size_t k = 0; k < n; k++) H[c * n + k] /= pivot, inverse[c * n + k] /= pivot;
      for (size_t row = 0; row < n; row++) {
        if (row == c) continue;
        const double m = H[row * n + c];
        for (size_t k = 0; k < n; k++)
          H[row * n + k] -= m * H[c * n + k], inverse[row * n + k] -= m * inverse[c * n + k];
      }
    }
    const JointLayout layout{static_cast<uint16_t>(n), 3, {0.25, 0.5, 0.75}};
    const size_t count = layout.Count();
    std::vector<double> variances(count), up(count), down(count);
    ASSERT_TRUE(JointVariances(setup, layout, data, theta.data(), variances.data()));
    std::vector<double> gradients(count * n);
    for (size_t j = 0; j < n; j++) {
      const double h = 1e-6 * std::max(0.1, std::fabs(theta[j]));
      std::vector<double> plus = theta, minus = theta;
      plus[j] += h;
      minus[j] -= h;
      JointQuantities(setup, layout, plus.data(), up.data());
      JointQuantities(setup, layout, minus.data(), down.data());
      for (size_t q = 0; q < count; q++) gradients[q * n + j] = (up[q] - down[q]) / (2 * h);
    }
    for (size_t q = 0; q < count; q++) {
      SCOPED_TRACE(q);
      double v = 0;
      for (size_t i = 0; i < n; i++)
        for (size_t j = 0; j < n; j++)
          v += gradients[q * n + i] * inverse[i * n + j] * gradients[q * n + j];
      if (v == 0) {
        EXPECT_EQ(variances[q], 0.0) << "a fixed parameter";  // gamma
      } else {
        EXPECT_GT(v, 0);
        EXPECT_NEAR(variances[q], v, 1e-5 * v);
      }
    }
    // The shared slope's variance is the same in every condition, and its coefficient's.
    EXPECT_EQ(variances[layout.Param(0, 1)], variances[3]);
    EXPECT_EQ(variances[layout.Param(2, 1)], variances[3]);
  });
  ASSERT_FALSE(r.failed) << r.error;
}

// The binomial GLM psi = 1/2 + 1/2 G(X b) with the logistic G, maximised by Newton's method
// with its closed-form gradient and Hessian.
struct TwoAfcLogitGlm {
  std::vector<std::vector<double>> X;  // one row per block
  std::vector<double> r, w;

  double LogLik(const std::vector<double>& b) const {
    double f = 0;
    for (size_t i = 0; i < X.size(); i++) {
      double eta = 0;
      for (size_t j = 0; j < b.size(); j++) eta += X[i][j] * b[j];
      const double p = 0.5 + 0.5 / (1 + std::exp(-eta));
      f += r[i] * std::log(p) + w[i] * std::log(1 - p);
    }
    return f;
  }

  std::vector<double> Solve(size_t m) const {
    std::vector<double> b(m, 0.0);
    for (int iteration = 0; iteration < 100; iteration++) {
      std::vector<double> g(m, 0.0), H(m * m, 0.0);
      for (size_t i = 0; i < X.size(); i++) {
        double eta = 0;
        for (size_t j = 0; j < m; j++) eta += X[i][j] * b[j];
        const double G = 1 / (1 + std::exp(-eta)), G1 = G * (1 - G), G2 = G1 * (1 - 2 * G);
        const double p = 0.5 + 0.5 * G, p1 = 0.5 * G1, p2 = 0.5 * G2;
        const double d1 = (r[i] / p - w[i] / (1 - p)) * p1;
        const double d2 = (r[i] / p - w[i] / (1 - p)) * p2 -
                          (r[i] / (p * p) + w[i] / ((1 - p) * (1 - p))) * p1 * p1;
        for (size_t j = 0; j < m; j++) {
          g[j] += d1 * X[i][j];
          for (size_t k = 0; k < m; k++) H[j * m + k] += d2 * X[i][j] * X[i][k];
        }
      }
      // b -= H^-1 g by Gauss-Jordan elimination.
      std::vector<double> step = g;
      for (size_t c = 0; c < m; c++) {
        const double pivot = H[c * m + c];
        for (size_t k = 0; k < m; k++) H[c * m + k] /= pivot;
        step[c] /= pivot;
        for (size_t row = 0; row < m; row++) {
          if (row == c) continue;
          const double f = H[row * m + c];
          for (size_t k = 0; k < m; k++) H[row * m + k] -= f * H[c * m + k];
          step[row] -= f * step[c];
        }
      }
      double size = 0;
      for (size_t j = 0; j < m; j++) {
        b[j] -= step[j];
        size += std::fabs(step[j]);
      }
      if (size < 1e-14) break;
    }
    return b;
  }
};

TEST(JointFit, ThresholdsSharedOrFreeAgainstTheGlm) {
  auto r = EngineCall([] {
    const ConditionData data = MakeConditions(kThree);
    Model base = MakeModel(VekLogistic, 2);
    FixParam(&base, 2, 0.5);
    FixParam(&base, 3, 0);
    // alpha free, then shared; beta shared in both.
    const JointSetup fuller =
        MakeSetup(base, {Role::kFree, Role::kShared, Role::kFixed, Role::kFixed}, 3);
    const JointSetup lesser =
        MakeSetup(base, {Role::kShared, Role::kShared, Role::kFixed, Role::kFixed}, 3);
    std::vector<double> thetaF(4), thetaL(2);
    ASSERT_EQ(FitJointData(fuller, data, thetaF.data()), 0);
    ASSERT_EQ(FitJointData(lesser, data, thetaL.data()), 0);

    // eta = (x - alpha_c) / beta: one intercept per condition (fuller) or one for all.
    TwoAfcLogitGlm glmF, glmL;
    for (size_t c = 0; c < kThree.size(); c++)
      for (size_t i = 0; i < kThree[c].x.size(); i++) {
        std::vector<double> row(4, 0.0);
        row[c] = 1;
        row[3] = kThree[c].x[i];
        glmF.X.push_back(row);
        glmL.X.push_back({1, kThree[c].x[i]});
        for (TwoAfcLogitGlm* g : {&glmF, &glmL}) {
          g->r.push_back(kThree[c].right[i]);
          g->w.push_back(kThree[c].wrong[i]);
        }
      }
    const std::vector<double> bF = glmF.Solve(4), bL = glmL.Solve(2);
    for (int c = 0; c < 3; c++)
      EXPECT_NEAR(thetaF[c], -bF[c] / bF[3], 1e-6 * std::fabs(thetaF[c])) << "alpha " << c;
    EXPECT_NEAR(thetaF[3], 1 / bF[3], 1e-6 * thetaF[3]);
    EXPECT_NEAR(thetaL[0], -bL[0] / bL[1], 1e-6 * std::fabs(thetaL[0]));
    EXPECT_NEAR(thetaL[1], 1 / bL[1], 1e-6 * thetaL[1]);
    // The likelihood ratio statistic: the difference of the GLMs' deviances.
    const double tlr = 2 * (JointLogLikelihood(fuller, data, thetaF.data()) -
                            JointLogLikelihood(lesser, data, thetaL.data()));
    EXPECT_NEAR(tlr, 2 * (glmF.LogLik(bF) - glmL.LogLik(bL)), 1e-8);
  });
  ASSERT_FALSE(r.failed) << r.error;
}

}  // namespace
}  // namespace kelvora::statstest
