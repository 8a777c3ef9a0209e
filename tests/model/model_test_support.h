// Shared pieces of the model tests: host calls, tolerances, finite differences, shape grids.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/embedded/embedded.h"
#include "model/model.h"
#include "model/prior.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora::model_test {

// One host call around engine code, with the per-call reset first.
inline embedded::CallResult Engine(const std::function<void()>& body) {
  return embedded::run([&] {
    TabulaRasa();
    body();
  });
}

// The message of the error that ends the body; empty if it ran through.
inline std::string ErrorOf(const std::function<void()>& body) {
  embedded::CallResult r = Engine(body);
  return r.failed ? r.error : std::string();
}

// Runs the body and fails the test if the call ended in an error.
inline embedded::CallResult ExpectClean(const std::function<void()>& body) {
  embedded::CallResult r = Engine(body);
  EXPECT_FALSE(r.failed) << r.error;
  return r;
}

inline bool Close(double actual, double expected, double tol) {
  return std::fabs(actual - expected) <= tol * std::max(1.0, std::fabs(expected));
}

#define EXPECT_CLOSE(actual, expected, tol)                                         \
  EXPECT_PRED3(::kelvora::model_test::Close, (actual), (expected), (tol))

using Fn2 = std::function<double(double, double)>;

// Central differences of f(a, b): first order in a (i = 0) or b (i = 1), second order in
// (i, j).
inline double Step(double v, double rel) { return rel * std::max(1.0, std::fabs(v)); }

inline double D1(const Fn2& f, double a, double b, int i, double rel = 1e-6) {
  if (i == 0) {
    const double h = Step(a, rel);
    return (f(a + h, b) - f(a - h, b)) / (2 * h);
  }
  const double h = Step(b, rel);
  return (f(a, b + h) - f(a, b - h)) / (2 * h);
}

inline double D2(const Fn2& f, double a, double b, int i, int j, double rel = 1e-4) {
  const double ha = Step(a, rel);
  const double hb = Step(b, rel);
  if (i == 0 && j == 0) return (f(a + ha, b) - 2 * f(a, b) + f(a - ha, b)) / (ha * ha);
  if (i == 1 && j == 1) return (f(a, b + hb) - 2 * f(a, b) + f(a, b - hb)) / (hb * hb);
  return (f(a + ha, b + hb) - f(a + ha, b - hb) - f(a - ha, b + hb) + f(a - ha, b - hb)) /
         (4 * ha * hb);
}

// A shape with a grid of legal parameters and stimulus values inside its working range.
struct ShapeCase {
  const char* name;
  ShapeFunction fn;
  std::vector<double> alphas;
  std::vector<double> betas;
  std::vector<double> ks;                     // positions along the curve
  double (*xAt)(double alpha, double beta, double k);
  double tol;  // the Gaussian's erf is an approximation whose derivatives are not exact
};

inline const std::vector<ShapeCase>& Shapes() {
  static const std::vector<ShapeCase> cases = {
      {"cumulative Gaussian", VekCumulativeGaussian, {-1.0, 3.0}, {0.5, 2.0},
       {-1.3, -0.4, 0.35, 1.2}, [](double a, double b, double k) { return a + k * b; }, 1e-5},
      {"Gumbel", VekGumbel, {-1.0, 3.0}, {0.5, 2.0}, {-1.3, -0.4, 0.35, 1.1},
       [](double a, double b, double k) { return a + k * b; }, 1e-6},
      {"linear", VekLinear, {-1.0, 3.0}, {0.25, 2.0}, {-0.4, -0.15, 0.2, 0.4},
       [](double a, double b, double k) { return a + k / b; }, 1e-6},
      {"logistic", VekLogistic, {-1.0, 3.0}, {0.5, 2.0}, {-1.7, -0.4, 0.35, 1.6},
       [](double a, double b, double k) { return a + k * b; }, 1e-6},
      {"Weibull", VekWeibull, {1.0, 3.5}, {0.8, 2.0, 4.0}, {0.45, 0.8, 1.25, 1.4},
       [](double a, double, double k) { return a * k; }, 1e-6},
  };
  return cases;
}

}  // namespace kelvora::model_test
