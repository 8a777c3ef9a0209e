/*
 * Checks the correlation coefficient on degenerate and hand-computed samples, and the weighted
 * line fit against an independent solution of the normal equations. Both tests call the engine
 * inside an embedded run and compare within small tolerances, since rounding differs between the
 * two ways of computing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "helpers.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

using embedded::run;

// When both samples are constant the result is NaN, but when just one is, it is 0. A single pair
// counts as constant in both. For the late rise, 1 / sqrt(2 * 2/3) equals sqrt(3) / 2.
TEST(Correlation, EdgeCases) {
  struct Row {
    const char* name;
    std::vector<double> x, y;
    double expected;  // NaN: expect NaN
  };
  const double nan = testing::kNaN;
  const Row rows[] = {
      {"constant x, constant y", {2, 2, 2}, {5, 5, 5}, nan},
      {"constant x, varying y", {2, 2, 2}, {1, 5, 3}, 0},
      {"varying x, constant y", {1, 2, 3}, {4, 4, 4}, 0},
      {"single pair", {1}, {1}, nan},
      {"perfect line", {1, 2, 3, 4}, {3, 5, 7, 9}, 1},
      {"perfect falling line", {1, 2, 3, 4}, {0, -1, -2, -3}, -1},
      // Around the means 2 and 4/3: sxy = 0 for the first; sxy = 1, sxx = 2, syy = 2/3 for
      // the second.
      {"symmetric bump", {1, 2, 3}, {1, 2, 1}, 0},
      {"late rise", {1, 2, 3}, {1, 1, 2}, std::sqrt(3.0) / 2},
  };
  auto r = run([&] {
    TabulaRasa();
    for (const Row& row : rows) {
      double c = CorrelationCoefficient(static_cast<int32_t>(row.x.size()), row.x.data(),
                                        row.y.data());
      if (std::isnan(row.expected))
        EXPECT_TRUE(std::isnan(c)) << row.name << ": " << c;
      else
        EXPECT_NEAR(c, row.expected, 1e-15) << row.name;
    }
    EXPECT_TRUE(std::isnan(CorrelationCoefficient(0, nullptr, nullptr)));
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(WeightedLinearRegression, MatchesTheNormalEquations) {
  const std::vector<double> x = {-1, 0, 1.5, 2, 4};
  const std::vector<double> y = {0.3, 1.1, 2.0, 3.2, 5.1};
  const std::vector<double> w = {1, 4, 2, 0.5, 3};
  // Solve [S0 S1; S1 S2] [a; b] = [T0; T1] for the line y = a + b x by Cramer's rule.
  auto closedForm = [&](const std::vector<double>& wt, double* slope, double* intercept) {
    double s0 = 0, s1 = 0, s2 = 0, t0 = 0, t1 = 0;
    for (size_t i = 0; i < x.size(); i++) {
      s0 += wt[i];
      s1 += wt[i] * x[i];
      s2 += wt[i] * x[i] * x[i];
      t0 += wt[i] * y[i];
      t1 += wt[i] * x[i] * y[i];
    }
    // The determinant is positive because the weights are positive and the x values differ. With
    // unit weights s0 = 5, s1 = 6.5 and s2 = 23.25, so it is 116.25 - 42.25 = 74.
    double det = s0 * s2 - s1 * s1;
    *intercept = (t0 * s2 - s1 * t1) / det;
    *slope = (s0 * t1 - s1 * t0) / det;
  };
  auto r = run([&] {
    TabulaRasa();
    double b = 0, a = 0, eb = 0, ea = 0;
    WeightedLinearRegression(5, x.data(), y.data(), w.data(), &b, &a);
    closedForm(w, &eb, &ea);
    EXPECT_NEAR(b, eb, 1e-13);
    EXPECT_NEAR(a, ea, 1e-13);

    // Null weights must give the same line as a weight of 1 for each point.
    WeightedLinearRegression(5, x.data(), y.data(), nullptr, &b, &a);
    closedForm(std::vector<double>(5, 1.0), &eb, &ea);
    EXPECT_NEAR(b, eb, 1e-13);
    EXPECT_NEAR(a, ea, 1e-13);

    WeightedLinearRegression(5, x.data(), y.data(), nullptr, nullptr, nullptr);  // no outputs
    // Both variables still hold the previous fit, so finding NaN proves that the call with no
    // points wrote them.
    WeightedLinearRegression(0, x.data(), y.data(), nullptr, &b, &a);
    EXPECT_TRUE(std::isnan(b));
    EXPECT_TRUE(std::isnan(a));
  });
  EXPECT_FALSE(r.failed) << r.error;
}

}  // namespace
}  // namespace kelvora
