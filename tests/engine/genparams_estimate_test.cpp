// Simulations from given parameters measure their distribution against those parameters.
#include "engine_support.h"

#include "runtime/numeric.h"

namespace kelvora::enginetest {
namespace {

// Runs a job with generating parameters instead of a fit, then recomputes the cumulative
// probability and bias correction of the first two parameters from the simulated columns, counting
// values at or below the given parameter.
TEST_F(EngineTest, GivenParametersServeAsTheEstimateForBiasCorrectionAndCpe) {
  embedded::CallResult r = Job(
      "#shape Weibull\n#gen_params 3 4 0.5 0.01\n#runs 199\n#random_seed 5\n"
      "#verbose false\n#write_pa_sim sim\n#write_pa_bc bc\n#write_pa_cpe cpe\n");
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_EQ(Elements(r.outputs[0]), 0u) << "no fit, so no estimate in output 1";
  // The estimate itself is not asked for by name.
  const mxArray* sim = embedded::variable("sim");
  const mxArray* bc = embedded::variable("bc");
  const mxArray* cpe = embedded::variable("cpe");
  ASSERT_NE(sim, nullptr);
  ASSERT_EQ(Elements(bc), 4u);
  ASSERT_EQ(Elements(cpe), 4u);
  const double generating[4] = {3, 4, 0.5, 0.01};
  // Only the first two columns are checked, against the generating values 3 and 4.
  for (size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const std::vector<double> column = Column(sim, c);
    const double below = static_cast<double>(std::count_if(
        column.begin(), column.end(), [&](double v) { return v <= generating[c]; }));
    // The divisor is the 199 runs plus one: 120 values counted would give 0.6.
    EXPECT_DOUBLE_EQ(At(cpe, 0, c), below / 200);
    EXPECT_NE(At(bc, 0, c), 0.0);
    EXPECT_NEAR(At(bc, 0, c), cg_inv(below / 200), 1e-6);
  }
}

}  // namespace
}  // namespace kelvora::enginetest
