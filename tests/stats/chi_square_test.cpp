// The chi-square upper tail against closed forms and tabled quantiles.
#include <gtest/gtest.h>

#include <cmath>

#include "stats/chi_square.h"

namespace kelvora {
namespace {

TEST(ChiSquareUpperTail, ClosedFormsAndTables) {
  for (double x : {0.01, 0.5, 1.0, 2.5, 7.0, 20.0, 60.0}) {
    SCOPED_TRACE(x);
    // df 1: erfc(sqrt(x / 2)); df 2: exp(-x / 2); df 4: exp(-x / 2) (1 + x / 2).
    EXPECT_NEAR(ChiSquareUpperTail(x, 1), std::erfc(std::sqrt(x / 2)), 1e-13);
    EXPECT_NEAR(ChiSquareUpperTail(x, 2), std::exp(-x / 2), 1e-13);
    EXPECT_NEAR(ChiSquareUpperTail(x, 4), std::exp(-x / 2) * (1 + x / 2), 1e-13);
  }
  // The 95% points of df 3 and 10 (R: qchisq(0.95, df)).
  EXPECT_NEAR(ChiSquareUpperTail(7.814727903251178, 3), 0.05, 1e-12);
  EXPECT_NEAR(ChiSquareUpperTail(18.307038053275146, 10), 0.05, 1e-12);
  EXPECT_EQ(ChiSquareUpperTail(0, 3), 1);
  EXPECT_EQ(ChiSquareUpperTail(-1e-9, 3), 1);
  EXPECT_TRUE(std::isnan(ChiSquareUpperTail(1, 0)));
}

}  // namespace
}  // namespace kelvora
