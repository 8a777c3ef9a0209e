// The fit against the exact maximum-likelihood estimate of a binomial GLM, found by a damped
// Newton iteration with its own closed-form gradient and Hessian.
#include <gtest/gtest.h>

#include <string>

#include "fit_support.h"

namespace kelvora::fittest {
namespace {

// Inverse link G(eta) with its first two derivatives.
struct Link {
  double (*G)(double);
  double (*G1)(double);
  double (*G2)(double);
};

double Logit(double e) { return 1 / (1 + std::exp(-e)); }
double Logit1(double e) { return Logit(e) * (1 - Logit(e)); }
double Logit2(double e) { return Logit1(e) * (1 - 2 * Logit(e)); }
double Probit(double e) { return 0.5 * std::erfc(-e / std::sqrt(2.0)); }
double Probit1(double e) { return std::exp(-0.5 * e * e) / std::sqrt(2 * M_PI); }
double Probit2(double e) { return -e * Probit1(e); }
double CLogLog(double e) { return -std::expm1(-std::exp(e)); }
double CLogLog1(double e) { return std::exp(e - std::exp(e)); }
double CLogLog2(double e) { return CLogLog1(e) * (1 - std::exp(e)); }

const Link kLogit{Logit, Logit1, Logit2};
const Link kProbit{Probit, Probit1, Probit2};
const Link kCLogLog{CLogLog, CLogLog1, CLogLog2};

struct Glm {
  const Link& link;
  double gamma;  // psi = gamma + (1 - gamma) G(b0 + b1 z)
  std::vector<double> z, r, w;

  double NegLogLik(const double* b) const {
    double f = 0;
    for (size_t i = 0; i < z.size(); i++) {
      const double p = gamma + (1 - gamma) * link.G(b[0] + b[1] * z[i]);
      f -= r[i] * std::log(p) + w[i] * std::log(1 - p);
    }
    return f;
  }

  // Maximum of sum r log p + w log(1 - p); d/deta = (r/p - w/(1-p)) p', and
  // d2/deta2 = (r/p - w/(1-p)) p'' - (r/p^2 + w/(1-p)^2) p'^2, with p' = (1 - gamma) G'.
  void Solve(double* b) const {
    for (int iteration = 0; iteration < 200; iteration++) {
      double g[2] = {0, 0}, H[3] = {0, 0, 0};
      for (size_t i = 0; i < z.size(); i++) {
        const double e = b[0] + b[1] * z[i];
        const double p = gamma + (1 - gamma) * link.G(e);
        const double p1 = (1 - gamma) * link.G1(e), p2 = (1 - gamma) * link.G2(e);
        const double d1 = (r[i] / p - w[i] / (1 - p)) * p1;
        const double d2 = (r[i] / p - w[i] / (1 - p)) * p2 -
                          (r[i] / (p * p) + w[i] / ((1 - p) * (1 - p))) * p1 * p1;
        g[0] += d1;
        g[1] += d1 * z[i];
        H[0] += d2;
        H[1] += d2 * z[i];
        H[2] += d2 * z[i] * z[i];
      }
      const double det = H[0] * H[2] - H[1] * H[1];
      const double step[2] = {(H[2] * g[0] - H[1] * g[1]) / det,
                              (H[0] * g[1] - H[1] * g[0]) / det};
      const double before = NegLogLik(b);
      double factor = 1;
      double next[2];
      for (int halving = 0; halving < 60; halving++, factor /= 2) {
        next[0] = b[0] - factor * step[0];
        next[1] = b[1] - factor * step[1];
        if (NegLogLik(next) <= before) break;
      }
      const bool done = std::fabs(factor * step[0]) + std::fabs(factor * step[1]) < 1e-13;
      b[0] = next[0];
      b[1] = next[1];
      if (done) break;
    }
  }
};

struct Data {
  const char* name;
  std::vector<double> x, right, wrong;
};

const Data kYesNo[] = {
    {"six levels", {1, 2, 3, 4, 5, 6}, {2, 5, 9, 14, 17, 19}, {18, 15, 11, 6, 3, 1}},
    {"five uneven levels", {0.5, 1, 1.5, 2.5, 4}, {4, 9, 18, 30, 38}, {36, 31, 22, 10, 2}},
    {"shallow", {1, 3, 5, 7}, {12, 19, 26, 31}, {28, 21, 14, 9}},
};
const Data kTwoAfc[] = {
    {"2AFC five levels", {1, 2, 3, 4, 5}, {11, 14, 19, 25, 29}, {9, 6, 11, 5, 1}},
    {"2AFC four levels", {0.5, 1, 2, 4}, {22, 27, 34, 39}, {18, 13, 6, 1}},
};

struct ShapeCase {
  const char* name;
  ShapeFunction shape;
  const Link& link;
  bool logX;
};

const ShapeCase kCases[] = {
    {"logistic", VekLogistic, kLogit, false},
    {"cumulative Gaussian", VekCumulativeGaussian, kProbit, false},
    {"Gumbel", VekGumbel, kCLogLog, false},
    {"Weibull", VekWeibull, kCLogLog, true},
};

void Check(const ShapeCase& c, const Data& data, double gamma) {
  SCOPED_TRACE(std::string(c.name) + ", " + data.name);
  Glm glm{c.link, gamma, data.x, data.right, data.wrong};
  if (c.logX)
    for (double& z : glm.z) z = std::log(z);

  double fitted[4];
  auto r = EngineCall([&] {
    Model m = MakeModel(c.shape, gamma > 0 ? 2 : 1);
    FixParam(&m, 2, gamma);
    FixParam(&m, 3, 0);
    ASSERT_EQ(FitPsychometricFunction(MakeData(data.x, data.right, data.wrong), &m, fitted, {}),
              0);
  });
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_EQ(fitted[2], gamma);
  EXPECT_EQ(fitted[3], 0);

  // eta = (x - alpha) / beta, or beta (log x - log alpha) for the Weibull.
  const double engine[2] = {c.logX ? -fitted[1] * std::log(fitted[0]) : -fitted[0] / fitted[1],
                            c.logX ? fitted[1] : 1 / fitted[1]};
  double b[2] = {engine[0] * 0.5, engine[1] * 0.5};  // a start well away from the answer
  glm.Solve(b);
  const double alpha = c.logX ? std::exp(-b[0] / b[1]) : -b[0] / b[1];
  const double beta = c.logX ? b[1] : 1 / b[1];

  // The search stops once its vertices agree within 1e-6 relatively in the objective; by
  // then the simplex has shrunk far enough that the parameters agree to about 1e-7.
  const double fGlm = glm.NegLogLik(b), fEngine = glm.NegLogLik(engine);
  EXPECT_GE(fEngine, fGlm - 1e-9);
  EXPECT_LE(fEngine - fGlm, 2e-6 * fGlm);
  EXPECT_NEAR(fitted[0], alpha, 1e-5 * std::fabs(alpha));
  EXPECT_NEAR(fitted[1], beta, 1e-5 * std::fabs(beta));
}

TEST(FitAgainstGlm, YesNoDesigns) {
  for (const ShapeCase& c : kCases)
    for (const Data& d : kYesNo) Check(c, d, 0);
}

TEST(FitAgainstGlm, TwoAlternativeForcedChoice) {
  for (const ShapeCase& c : kCases)
    for (const Data& d : kTwoAfc) Check(c, d, 0.5);
}

}  // namespace
}  // namespace kelvora::fittest
