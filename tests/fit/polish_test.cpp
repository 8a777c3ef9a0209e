// The polish: the cost's derivatives against finite differences, the bounded Newton search
// against a brute-force minimum, and the steepness guard on data that step.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fit/polish.h"
#include "fit/psychometric_cost.h"
#include "fit_support.h"

namespace kelvora::fittest {
namespace {

void Set(Prior* prior, PriorFunction fn, std::vector<double> args) {
  SetPrior(prior, fn, static_cast<uint16_t>(args.size()), args.data());
}

struct DerivativeCase {
  const char* name;
  double tolerance;  // the cumulative Gaussian's erf is an approximation: so are its derivatives
  ShapeFunction shape;
  bool shiftSlope, tied, cutPsi, logSlopes;
  double p[4];  // in the search's coordinates
  std::function<void(Model&)> priors;
};

// Every prior kind on the parameters and on the derived quantities, in both forms of the
// parameters, with tied asymptotes, slopes per log10 x and the cut on psi.
const DerivativeCase kDerivativeCases[] = {
    {"logistic, priors on all four and on the tail", 1e-5, VekLogistic, false, false, false, false,
     {2.5, 0.8, 0.04, 0.03}, [](Model& m) {
       Set(&m.params[0].prior, GaussianPrior, {2, 1});
       Set(&m.params[1].prior, GaussianPrior, {1, 0.5});
       Set(&m.params[2].prior, BetaPrior, {0, 0.2, 2, 5});
       Set(&m.params[3].prior, CosinePrior, {0, 0.1});
       m.xAtChance = 0.5;
       Set(&m.tailDriftPrior, CosinePrior, {0, 0.3});
     }},
    {"Weibull 2AFC, flat lapse prior", 1e-5, VekWeibull, false, false, false, false,
     {3, 3, 0.5, 0.02}, [](Model& m) { Set(&m.params[3].prior, FlatPrior, {0, 0.05}); }},
    {"Gumbel, shift and slope priors, cut on psi, log slopes", 1e-5, VekGumbel, false, false, true,
     true, {3.2, 0.9, 0.05, 0.02}, [](Model& m) {
       Set(&m.shiftPrior, GaussianPrior, {3, 1});
       Set(&m.slopePrior, BetaPrior, {0, 5, 2, 3});
     }},
    {"cumulative Gaussian, tied asymptotes", 1e-3, VekCumulativeGaussian, false, true, false, false,
     {3, 1.2, 0.1, 0.03}, [](Model& m) { Set(&m.params[3].prior, BetaPrior, {0, 0.2, 2, 8}); }},
    {"Weibull in shift/slope form", 1e-5, VekWeibull, true, false, false, false, {2.8, 0.4, 0.5, 0.02},
     [](Model& m) {
       Set(&m.shiftPrior, GaussianPrior, {3, 1});
       Set(&m.slopePrior, CosinePrior, {0, 1});
       Set(&m.params[3].prior, CosinePrior, {0, 0.1});
     }},
    {"logistic in shift/slope form, log slopes", 1e-5, VekLogistic, true, false, false, true,
     {3, 0.7, 0.03, 0.02}, [](Model&) {}},
};

TEST(PolishCost, DerivativesMatchFiniteDifferences) {
  for (const DerivativeCase& c : kDerivativeCases) {
    SCOPED_TRACE(c.name);
    auto r = EngineCall([&] {
      Model m = MakeModel(c.shape, c.shape == VekWeibull && !c.shiftSlope ? 2 : 1);
      m.lambdaEqualsGamma = c.tied;
      m.cutPsi = c.cutPsi;
      m.logSlopes = c.logSlopes;
      c.priors(m);
      DataSet* data = MakeData({1, 2, 3, 4, 5, 6}, {12, 15, 22, 31, 36, 38}, {28, 25, 18, 9, 4, 2});
      FitContext context{data, &m, c.shiftSlope};
      PsychometricCost cost(context);
      double g[4], H[16], E[16];
      ASSERT_TRUE(cost.Derivatives(c.p, g, H, E));
      for (int i = 0; i < 4; i++) {
        if (c.tied && i == GAMMA) continue;  // gamma is lambda: its slot has no effect
        const double h = 1e-6 * std::max(1.0, std::fabs(c.p[i]));
        double qUp[4] = {c.p[0], c.p[1], c.p[2], c.p[3]};
        double qDown[4] = {c.p[0], c.p[1], c.p[2], c.p[3]};
        qUp[i] += h;
        qDown[i] -= h;
        const double fd = (cost.Cost(qUp) - cost.Cost(qDown)) / (2 * h);
        EXPECT_NEAR(g[i], fd, c.tolerance * std::max(1.0, std::fabs(fd))) << "gradient " << i;
        double gUp[4], gDown[4], unused[16];
        ASSERT_TRUE(cost.Derivatives(qUp, gUp, unused, unused));
        ASSERT_TRUE(cost.Derivatives(qDown, gDown, unused, unused));
        for (int j = 0; j < 4; j++) {
          if (c.tied && j == GAMMA) continue;
          const double fd2 = (gUp[j] - gDown[j]) / (2 * h);
          EXPECT_NEAR(H[j * 4 + i], fd2, c.tolerance * std::max(1.0, std::fabs(fd2)))
              << "Hessian " << j << ", " << i;
        }
      }
    });
    ASSERT_FALSE(r.failed) << r.error;
  }
}

// At counts equal to their expectations (r = n psi) the score vanishes and minus the
// likelihood's Hessian is its expected information.
TEST(PolishCost, InformationIsTheHessianAtExpectedCounts) {
  auto r = EngineCall([] {
    Model m = MakeModel(VekGumbel, 1);
    const double p[4] = {3, 1.1, 0.04, 0.03};
    const std::vector<double> x = {1, 2, 3, 4, 5};
    std::vector<double> right, wrong;
    for (double v : x) {
      const double psi = p[2] + (1 - p[2] - p[3]) * VekGumbel(0, v, p[0], p[1], solve, F);
      right.push_back(40 * psi);
      wrong.push_back(40 * (1 - psi));
    }
    FitContext context{MakeData(x, right, wrong), &m, false};
    PsychometricCost cost(context);
    double g[4], H[16], E[16];
    ASSERT_TRUE(cost.Derivatives(p, g, H, E));
    for (int i = 0; i < 16; i++) EXPECT_NEAR(H[i], E[i], 1e-9 * std::max(1.0, std::fabs(E[i])));
    for (double v : g) EXPECT_NEAR(v, 0, 1e-9);
  });
  ASSERT_FALSE(r.failed) << r.error;
}

// cost = 0.5 (p - c)' A (p - c) + b' p over a box: its minimum by the polish against the best
// of every choice of coordinates held on a bound (each solved exactly, kept if inside the box).
class Quadratic : public SmoothCost {
 public:
  Quadratic(std::vector<double> A, std::vector<double> c, bool indefinite)
      : A_(std::move(A)), c_(std::move(c)), indefinite_(indefinite) {}
  double Cost(const double* p) override {
    double f = 0;
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) f += 0.5 * (p[i] - c_[i]) * A_[i * 3 + j] * (p[j] - c_[j]);
    return f;
  }
  bool Derivatives(const double* p, double* g, double* H, double* E) override {
    for (int i = 0; i < 3; i++) {
      g[i] = 0;
      for (int j = 0; j < 3; j++) {
        g[i] += A_[i * 3 + j] * (p[j] - c_[j]);
        // A Hessian that is not positive definite leaves the step to the information.
        H[i * 3 + j] = indefinite_ ? -A_[i * 3 + j] : A_[i * 3 + j];
        E[i * 3 + j] = A_[i * 3 + j];
      }
    }
    return true;
  }

 private:
  std::vector<double> A_, c_;
  bool indefinite_;
};

TEST(Polish, ReachesTheBoxConstrainedMinimum) {
  const std::vector<double> A = {4, 1.5, 0.5, 1.5, 3, -1, 0.5, -1, 2};
  const double lower[3] = {0, -1, 0}, upper[3] = {1, 1, 0.5};
  const bool free[3] = {true, true, true};
  const std::vector<std::vector<double>> centres = {
      {0.5, 0.2, 0.2}, {-0.5, 0.3, 0.2}, {2, -3, 1}, {-1, 2, -1}, {0.3, 0.9, 0.7}};
  for (bool indefinite : {false, true})
    for (const auto& c : centres) {
      SCOPED_TRACE(::testing::Message() << "centre " << c[0] << ", " << c[1] << ", " << c[2]
                                        << (indefinite ? ", indefinite Hessian" : ""));
      Quadratic q(A, c, indefinite);
      // Brute force: for every coordinate free, on its lower bound or on its upper one, the
      // exact minimum over the free ones (Cramer's rule on the reduced system).
      double best = INFINITY;
      for (int code = 0; code < 27; code++) {
        int state[3] = {code % 3, code / 3 % 3, code / 9};
        double p[3];
        std::vector<int> moving;
        for (int i = 0; i < 3; i++) {
          p[i] = state[i] == 1 ? lower[i] : state[i] == 2 ? upper[i] : 0;
          if (state[i] == 0) moving.push_back(i);
        }
        // Solve A_mm p_m = A_m c - A_mf (p_f - c_f) + A_mm c_m ... written as the gradient = 0.
        const size_t m = moving.size();
        double M[3][3] = {}, rhs[3] = {};
        for (size_t a = 0; a < m; a++) {
          const int i = moving[a];
          rhs[a] = 0;
          for (int j = 0; j < 3; j++) {
            rhs[a] += A[i * 3 + j] * c[j];
            if (state[j] != 0) rhs[a] -= A[i * 3 + j] * p[j];
          }
          for (size_t b = 0; b < m; b++) M[a][b] = A[i * 3 + moving[b]];
        }
        double x[3] = {};
        if (m == 1) x[0] = rhs[0] / M[0][0];
        if (m == 2) {
          const double det = M[0][0] * M[1][1] - M[0][1] * M[1][0];
          x[0] = (rhs[0] * M[1][1] - M[0][1] * rhs[1]) / det;
          x[1] = (M[0][0] * rhs[1] - M[1][0] * rhs[0]) / det;
        }
        if (m == 3) {
          auto det3 = [](double (*N)[3]) {
            return N[0][0] * (N[1][1] * N[2][2] - N[1][2] * N[2][1]) -
                   N[0][1] * (N[1][0] * N[2][2] - N[1][2] * N[2][0]) +
                   N[0][2] * (N[1][0] * N[2][1] - N[1][1] * N[2][0]);
          };
          const double d = det3(M);
          for (int k = 0; k < 3; k++) {
            double N[3][3];
            for (int a = 0; a < 3; a++)
              for (int b = 0; b < 3; b++) N[a][b] = b == k ? rhs[a] : M[a][b];
            x[k] = det3(N) / d;
          }
        }
        bool inside = true;
        for (size_t a = 0; a < m; a++) {
          p[moving[a]] = x[a];
          inside = inside && x[a] >= lower[moving[a]] && x[a] <= upper[moving[a]];
        }
        if (inside) best = std::min(best, q.Cost(p));
      }
      double p[3] = {0.5, 0, 0.25};
      const PolishOutcome o = Polish(q, 3, p, {free, lower, upper}, q.Cost(p));
      EXPECT_TRUE(o.converged);
      EXPECT_NEAR(o.cost, best, 1e-9);
      EXPECT_EQ(o.cost, q.Cost(p));
      for (int i = 0; i < 3; i++) {
        EXPECT_GE(p[i], lower[i]);
        EXPECT_LE(p[i], upper[i]);
      }
    }
}

TEST(Polish, HeldCoordinatesStayAndFailedDerivativesDoNotConverge) {
  const std::vector<double> A = {2, 0.5, 0, 0.5, 1, 0, 0, 0, 1};
  Quadratic q(A, {1, 1, 1}, false);
  const double lower[3] = {-INFINITY, -INFINITY, -INFINITY};
  const double upper[3] = {INFINITY, INFINITY, INFINITY};
  const bool free[3] = {true, false, true};
  double p[3] = {0, 0.25, 0};
  const PolishOutcome o = Polish(q, 3, p, {free, lower, upper}, q.Cost(p));
  EXPECT_TRUE(o.converged);
  EXPECT_EQ(p[1], 0.25);
  EXPECT_NEAR(p[0], 1 + 0.5 * 0.75 / 2, 1e-9);  // d/dp0: 2 (p0 - 1) + 0.5 (p1 - 1) = 0
  EXPECT_NEAR(p[2], 1, 1e-9);

  struct Broken : Quadratic {
    using Quadratic::Quadratic;
    bool Derivatives(const double*, double*, double*, double*) override { return false; }
  } broken(A, {1, 1, 1}, false);
  double b[3] = {0, 0, 0};
  EXPECT_FALSE(Polish(broken, 3, b, {free, lower, upper}, broken.Cost(b)).converged);
}

// Data that step from all wrong to all right between two levels: the likelihood rises without
// end as F steepens (and the guess and lapse rates fall to 0), and the fit stops where F rises
// from 1% to 99% over a tenth of the smallest step between the levels (1 here; log 2 on log x
// for the Weibull), converged.
TEST(Polish, DataThatStepStopAtTheSteepnessGuard) {
  struct Row {
    const char* name;
    ShapeFunction shape;
    std::vector<double> x;
    double guardBeta;
  };
  const double logit = 2 * std::log(99.0);  // logit(0.99) - logit(0.01)
  const double cloglog = std::log(-std::log(0.01)) - std::log(-std::log(0.99));
  const Row rows[] = {
      {"logistic", VekLogistic, {1, 2, 3, 4, 5, 6}, 0.1 / logit},  // beta = 1 / slope
      {"Weibull", VekWeibull, {1, 2, 4, 8, 16, 32}, cloglog / (0.1 * std::log(2.0))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    double out[4];
    bool converged = false;
    auto r = EngineCall([&] {
      Model m = MakeModel(row.shape, 1);
      const double limits[2] = {0, 0.05};
      SetPrior(&m.params[2].prior, FlatPrior, 2, limits);
      SetPrior(&m.params[3].prior, FlatPrior, 2, limits);
      ASSERT_EQ(FitPsychometricFunction(MakeData(row.x, {0, 0, 0, 30, 30, 30}, {30, 30, 30, 0, 0, 0}),
                                        &m, out, {.converged = &converged}),
                0);
    });
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_TRUE(converged);
    EXPECT_NEAR(out[1], row.guardBeta, 1e-12 * row.guardBeta);
    EXPECT_EQ(out[2], 0.0);
    EXPECT_EQ(out[3], 0.0);
  }
}

}  // namespace
}  // namespace kelvora::fittest
