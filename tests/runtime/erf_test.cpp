#include <gtest/gtest.h>

#include <cmath>

#include "helpers.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

using embedded::run;

// Inverse of std::erf by bisection, independent of the routines under test.
double TrueErfInv(double y) {
  double lo = -7, hi = 7;
  for (int i = 0; i < 200; i++) {
    double mid = 0.5 * (lo + hi);
    (std::erf(mid) < y ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(Erf, AgreesWithTheLibraryWithinTheApproximation) {
  double worst = 0;
  for (double x = -6; x <= 6; x += 0.001) {
    double d = std::fabs(kelvora::erf(x) - std::erf(x));
    if (d > worst) worst = d;
  }
  EXPECT_LT(worst, 1.5e-7);
  EXPECT_EQ(kelvora::erf(0.0), 0.0);
  for (double x : {0.1, 0.7, 1.3, 2.9, 5.0}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(kelvora::erf(-x), -kelvora::erf(x));
  }
}

TEST(Cg, IsTheStandardNormalCdf) {
  auto r = run([] {
    TabulaRasa();
    EXPECT_EQ(cg(0.0), 0.5);
    for (double x = -8; x <= 8; x += 0.01)
      EXPECT_NEAR(cg(x), 0.5 * std::erfc(-x / std::sqrt(2.0)), 0.75e-7) << x;
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(ErfInv, InvertsTheApproximationAndTheTrueFunction) {
  auto r = run([] {
    TabulaRasa();
    for (int i = -999; i <= 999; i++) {
      // The approximation is 1.6e-9 off at 0+, so values closer to 0 than that have no
      // exact inverse; the grid keeps clear of them.
      if (i == 0) continue;
      double y = i / 1000.0;
      double x = erf_inv(y);
      // Newton on the approximation itself makes the round trip close.
      EXPECT_NEAR(kelvora::erf(x), y, 1e-12) << y;
      // erf has slope at least 2/sqrt(pi) exp(-x^2); the approximation's error in y
      // becomes an error in x divided by that slope.
      double slope = 2 / std::sqrt(M_PI) * std::exp(-x * x);
      EXPECT_NEAR(x, TrueErfInv(y), 1.6e-7 / slope) << y;
    }
    EXPECT_EQ(erf_inv(0.0), 0.0);
    EXPECT_EQ(erf_inv(-0.3), -erf_inv(0.3));
    EXPECT_EQ(erf_inv(0.9), -erf_inv(-0.9));
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(ErfInv, Ends) {
  auto r = run([] {
    TabulaRasa();
    EXPECT_EQ(erf_inv(1.0), INF);
    EXPECT_EQ(erf_inv(-1.0), -INF);
    EXPECT_TRUE(std::isnan(erf_inv(1.5)));
    EXPECT_TRUE(std::isnan(erf_inv(-1.0000001)));
    EXPECT_TRUE(std::isnan(erf_inv(NaN)));
    EXPECT_EQ(cg_inv(0.0), -INF);
    EXPECT_EQ(cg_inv(1.0), INF);
    EXPECT_TRUE(std::isnan(cg_inv(-0.1)));
    EXPECT_TRUE(std::isnan(cg_inv(1.1)));
    EXPECT_NEAR(cg_inv(0.5), 0.0, 1e-15);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(CgInv, RoundTripsThroughCg) {
  auto r = run([] {
    TabulaRasa();
    for (double p : {0.001, 0.025, 0.16, 0.5 + 1e-9, 0.75, 0.975, 0.999}) {
      SCOPED_TRACE(p);
      EXPECT_NEAR(cg(cg_inv(p)), p, 1e-12);
    }
    // cg is within 0.75e-7 of the true cdf, whose density at 1.96 is 0.0584: the quantile
    // can be 1.3e-6 off.
    EXPECT_NEAR(cg_inv(0.975), 1.959963984540054, 1.5e-6);
    EXPECT_NEAR(cg_inv(0.025), -1.959963984540054, 1.5e-6);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

}  // namespace
}  // namespace kelvora
