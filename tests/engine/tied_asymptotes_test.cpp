// A yes/no fit with the guess rate tied to the lapse rate (#lambda_equals_gamma): gamma is no
// parameter of its own, so the covariance, the least-favourable directions and the BCa terms
// treat it as lambda, not as a fourth free parameter.
#include "engine_support.h"

namespace kelvora::enginetest {
namespace {

TEST_F(EngineTest, ATiedGuessRateHasTheLapseRatesLimitsAndNoInformationOfItsOwn) {
  const std::vector<double> columns = {1, 2, 3, 4, 5, 6,             // x
                                       6, 9, 18, 30, 41, 46,         // yes
                                       44, 41, 32, 20, 9, 4};        // no
  embedded::CallResult r =
      Call({embedded::makeMatrix(6, 3, columns),
            embedded::makeString("#shape logistic\n#n_intervals 1\n#lambda_equals_gamma true\n"
                                 "#lambda_limits 0 0.1\n#runs 199\n#random_seed 5\n"
                                 "#write_pa pa\n#write_cov cov\n#write_ldot ld\n")},
           5);
  ASSERT_FALSE(r.failed) << r.error;
  const mxArray* cov = embedded::variable("cov");
  for (size_t i = 0; i < 4; i++)
    for (size_t j = 0; j < 4; j++) {
      if (i == 2 || j == 2)
        EXPECT_EQ(At(cov, i, j), i == j ? 1.0 : 0.0) << i << ", " << j;
      else
        EXPECT_TRUE(std::isfinite(At(cov, i, j))) << i << ", " << j;
    }
  EXPECT_GT(At(cov, 3, 3), 0.0);
  for (double score : Column(embedded::variable("ld"), 2)) EXPECT_EQ(score, 0.0);
  // gamma's refits are lambda's, and so are all its terms and limits.
  EXPECT_EQ(Column(embedded::variable("pa.sim"), 2), Column(embedded::variable("pa.sim"), 3));
  for (const char* member : {"pa.lff", "pa.acc", "pa.bc", "pa.lims", "pa.quant"}) {
    SCOPED_TRACE(member);
    const std::vector<double> gamma = Column(embedded::variable(member), 2);
    const std::vector<double> lambda = Column(embedded::variable(member), 3);
    for (double v : lambda) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(gamma, lambda);
  }
}

}  // namespace
}  // namespace kelvora::enginetest
