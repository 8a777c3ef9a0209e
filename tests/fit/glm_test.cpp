// The fit against the exact maximum-likelihood estimate of a binomial GLM, found by a damped
// Newton iteration with its own closed-form gradient and Hessian (the independent maximum with
// both asymptotes fixed).
#include <gtest/gtest.h>

#include <string>

#include "fit_support.h"
#include "independent_maximum.h"

namespace kelvora::fittest {
namespace {

using testsupport::kCLogLog;
using testsupport::kLogit;
using testsupport::kProbit;
using testsupport::Link;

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
  testsupport::Blocks blocks{data.x, data.right, data.wrong};
  if (c.logX)
    for (double& z : blocks.z) z = std::log(z);
  testsupport::IndependentMaximum glm(c.link, blocks, INFINITY);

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
  const testsupport::Maximum maximum = glm.Find({gamma, gamma}, {0, 0}, 1);
  const double* b = maximum.b;
  const double alpha = c.logX ? std::exp(-b[0] / b[1]) : -b[0] / b[1];
  const double beta = c.logX ? b[1] : 1 / b[1];

  // The search stops once its vertices agree within 1e-6 relatively in the objective; by
  // then the simplex has shrunk far enough that the parameters agree to about 1e-7.
  const double fGlm = -glm.LogLik(b, gamma, 0), fEngine = -glm.LogLik(engine, gamma, 0);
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
