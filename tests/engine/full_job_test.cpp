// A full bootstrap job on the self-test data: every result exists with its documented shape,
// the limits lie inside the simulated distributions, and the Fisher terms agree with
// quantities computed here from the reported estimate.
#include "engine_support.h"

namespace kelvora::enginetest {
namespace {

// Runs one seeded Weibull bootstrap job and checks what it leaves behind, first the dimensions of
// the call outputs and workspace variables, then the numbers in them. Limits and cumulative
// probabilities are compared with the simulated columns they summarise, while the covariance,
// threshold derivatives and least-favourable directions are recomputed from the reported estimate
// and Fisher matrix. The checks work on the workspace filled by the job, so the job must run
// first. A second test repeats a shorter job with one seed and expects identical simulations.
constexpr size_t kRuns = 999;
constexpr size_t kConf = 4;

// The run count here has to equal kRuns, which sets the expected row counts and the divisor of the
// cumulative probabilities.
const char kFullJob[] =
    "#shape Weibull\n#runs 999\n#random_seed 271828\n#verbose false\n"
    "#write_pa pa\n#write_th th\n#write_sl sl\n#write_st st\n#write_sens_params sens\n"
    "#write_in_region inr\n#write_fisher fi\n#write_cov cov\n#write_ldot ld\n";

using Shape = std::vector<size_t>;

std::vector<std::string> SortedFields(const std::string& name) {
  std::vector<std::string> fields = embedded::fieldNames(embedded::variable(name));
  // Sorting makes the comparison independent of field order, so the expected lists must be
  // alphabetical.
  std::sort(fields.begin(), fields.end());
  return fields;
}

void ExpectShape(const char* name, const Shape& expected) {
  const mxArray* a = embedded::variable(name);
  // A fatal assertion leaves only this helper, not the calling test; it keeps a missing variable
  // from reaching Dims.
  ASSERT_NE(a, nullptr) << name;
  EXPECT_EQ(Dims(a), expected) << name;
}

// Every limit that is not NaN lies between the smallest and largest simulated value of its
// column; the percentile limits also rise with the level.
void ExpectLimitsInsideSimulations(const std::string& bundle, size_t columns) {
  const mxArray* sim = embedded::variable(bundle + ".sim");
  for (const char* member : {".lims", ".quant"}) {
    SCOPED_TRACE(bundle + member);
    const mxArray* lims = embedded::variable(bundle + member);
    for (size_t c = 0; c < columns; c++) {
      // The reversed infinities let the first number replace both. If a column held only NaN they
      // would stay, and any limit that is a number would fail.
      double lo = INFINITY, hi = -INFINITY;
      for (double v : Column(sim, c))
        if (!std::isnan(v)) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      size_t finite = 0;
      for (size_t j = 0; j < kConf; j++) {
        const double v = At(lims, j, c);
        if (std::isnan(v)) continue;
        finite++;
        EXPECT_GE(v, lo) << "column " << c << " level " << j;
        EXPECT_LE(v, hi) << "column " << c << " level " << j;
        // Neighbouring levels are compared only when both are numbers, so a NaN level interrupts
        // the ordering check instead of failing it.
        if (j > 0 && !std::isnan(At(lims, j - 1, c))) {
          EXPECT_LE(At(lims, j - 1, c), v);
        }
      }
      // Without this a column whose limits are all NaN would pass, since the loop above skips each
      // of them.
      EXPECT_GT(finite, 0u) << "column " << c;
    }
  }
}

// cpe = (number of simulated values <= estimate) / (runs + 1)
void ExpectCumulativeProbabilities(const std::string& bundle, size_t columns) {
  const mxArray* est = embedded::variable(bundle + ".est");
  const mxArray* sim = embedded::variable(bundle + ".sim");
  const mxArray* cpe = embedded::variable(bundle + ".cpe");
  for (size_t c = 0; c < columns; c++) {
    size_t count = 0;
    // A NaN simulation compares false and is not counted, yet the divisor stays at runs + 1: 499
    // values at or below the estimate give 499 / 1000 = 0.499.
    for (double v : Column(sim, c)) count += v <= At(est, 0, c) ? 1 : 0;
    EXPECT_DOUBLE_EQ(At(cpe, 0, c), static_cast<double>(count) / (kRuns + 1))
        << bundle << " column " << c;
  }
}

TEST_F(EngineTest, FullBootstrapJobDeliversEveryResult) {
  embedded::CallResult r = Job(kFullJob, 5);
  // Stops here on failure, because the lines below index all five requested outputs.
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_FALSE(Contains(r.console, "Memory leak"));

  const Shape row4{1, 4}, row3{1, 3};
  EXPECT_EQ(Dims(r.outputs[0]), row4);
  EXPECT_EQ(Dims(r.outputs[1]), row3);
  EXPECT_EQ(Dims(r.outputs[2]), (Shape{kRuns, 4}));
  EXPECT_EQ(Dims(r.outputs[3]), (Shape{kRuns, 3}));
  EXPECT_EQ(Dims(r.outputs[4]), (Shape{kRuns, 4}));

  // The first element spells out its type because the bare braces after it cannot be deduced. The
  // parameters have 4 columns, thresholds and slopes one for each of the 3 cuts.
  for (const auto& [bundle, columns] : {std::pair<std::string, size_t>{"pa", 4}, {"th", 3}, {"sl", 3}}) {
    SCOPED_TRACE(bundle);
    EXPECT_EQ(SortedFields(bundle), (std::vector<std::string>{"acc", "bc", "cpe", "deriv", "est",
                                                               "lff", "lims", "quant", "sim"}));
    ExpectShape((bundle + ".est").c_str(), {1, columns});
    ExpectShape((bundle + ".sim").c_str(), {kRuns, columns});
    ExpectShape((bundle + ".cpe").c_str(), {1, columns});
    ExpectShape((bundle + ".deriv").c_str(), {4, columns});
    ExpectShape((bundle + ".lff").c_str(), {4, columns});
    ExpectShape((bundle + ".bc").c_str(), {1, columns});
    ExpectShape((bundle + ".acc").c_str(), {1, columns});
    ExpectShape((bundle + ".lims").c_str(), {kConf, columns});
    ExpectShape((bundle + ".quant").c_str(), {kConf, columns});
    ExpectLimitsInsideSimulations(bundle, columns);
    ExpectCumulativeProbabilities(bundle, columns);
  }
  EXPECT_EQ(SortedFields("st"), (std::vector<std::string>{"cpe", "est", "sim"}));
  ExpectShape("st.est", row3);
  ExpectShape("st.sim", {kRuns, 3});
  ExpectShape("st.cpe", row3);
  ExpectCumulativeProbabilities("st", 3);
  ExpectShape("fi", {4, 4});
  ExpectShape("cov", {4, 4});
  ExpectShape("ld", {kRuns, 4});

  // The outputs are the same matrices as the workspace members.
  EXPECT_EQ(embedded::values(r.outputs[0]), embedded::values(embedded::variable("pa.est")));
  EXPECT_EQ(embedded::values(r.outputs[2]), embedded::values(embedded::variable("pa.sim")));
  EXPECT_EQ(embedded::values(r.outputs[3]), embedded::values(embedded::variable("st.sim")));
  EXPECT_EQ(embedded::values(r.outputs[4]), embedded::values(embedded::variable("ld")));

  const mxArray* sens = embedded::variable("sens");
  // Fatal, since the second dimension is indexed below.
  ASSERT_EQ(Dims(sens).size(), 2u);
  EXPECT_GE(Dims(sens)[0], 1u);
  EXPECT_LE(Dims(sens)[0], 8u);
  EXPECT_EQ(Dims(sens)[1], 4u);
  const std::vector<double> inRegion = embedded::values(embedded::variable("inr"));
  ASSERT_EQ(inRegion.size(), kRuns);
  size_t inside = 0;
  for (double v : inRegion) {
    EXPECT_TRUE(v == 0.0 || v == 1.0);
    inside += v == 1.0 ? 1 : 0;
  }
  // With 999 runs the tolerance admits 450 to 549 simulations inside the region.
  EXPECT_NEAR(static_cast<double>(inside) / kRuns, 0.5, 0.05);  // default coverage 0.5

  // cov is the inverse of the Fisher information.
  const mxArray* fi = embedded::variable("fi");
  const mxArray* cov = embedded::variable("cov");
  for (size_t i = 0; i < 4; i++)
    for (size_t j = 0; j < 4; j++) {
      double sum = 0;
      for (size_t k = 0; k < 4; k++) sum += At(fi, i, k) * At(cov, k, j);
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-9) << i << "," << j;
    }

  // Threshold derivatives of the Weibull, t = alpha q^(1/beta) with q = -ln(1 - c):
  // dt/dalpha = q^(1/beta), dt/dbeta = -t ln(q) / beta^2, nothing from gamma and lambda.
  const std::vector<double> p = embedded::values(r.outputs[0]);
  // The job sets no cuts, so these must match the engine's defaults, in column order.
  const double cuts[3] = {0.2, 0.5, 0.8};
  const mxArray* thDeriv = embedded::variable("th.deriv");
  const mxArray* thEst = embedded::variable("th.est");
  for (size_t c = 0; c < 3; c++) {
    // For the cut 0.5, q is about 0.693. ln(q) is negative for the first two cuts and positive for
    // 0.8 (q about 1.609), so the beta derivative is tested with both signs.
    const double q = -std::log(1.0 - cuts[c]);
    const double t = p[0] * std::pow(q, 1.0 / p[1]);
    // The tolerance scales with the threshold; the derivatives below use an absolute one.
    EXPECT_NEAR(At(thEst, 0, c), t, 1e-9 * t);
    EXPECT_NEAR(At(thDeriv, 0, c), std::pow(q, 1.0 / p[1]), 1e-9);
    EXPECT_NEAR(At(thDeriv, 1, c), -t * std::log(q) / (p[1] * p[1]), 1e-9);
    EXPECT_EQ(At(thDeriv, 2, c), 0.0);
    EXPECT_EQ(At(thDeriv, 3, c), 0.0);
    // Least-favourable direction: cov * deriv scaled to unit length.
    const mxArray* lff = embedded::variable("th.lff");
    std::vector<double> u(4, 0.0);
    double norm = 0;
    for (size_t i = 0; i < 4; i++) {
      // u[i] must be summed over all k before its square enters the norm.
      for (size_t k = 0; k < 4; k++) u[i] += At(cov, i, k) * At(thDeriv, k, c);
      norm += u[i] * u[i];
    }
    // Needs the complete norm, hence a second loop. The sign is compared too, so a reversed
    // direction fails.
    for (size_t i = 0; i < 4; i++) EXPECT_NEAR(At(lff, i, c), u[i] / std::sqrt(norm), 1e-9);
  }

  // Gamma is fixed in 2AFC: its score is 0 in every simulation.
  for (double v : Column(embedded::variable("ld"), 2)) EXPECT_EQ(v, 0.0);
}

TEST_F(EngineTest, SameSeedGivesTheSameSimulations) {
  const char* prefs = "#runs 30\n#random_seed 99\n#verbose false";
  embedded::CallResult a = Job(prefs, 5);
  embedded::CallResult b = Job(prefs, 5);
  ASSERT_FALSE(a.failed) << a.error;
  ASSERT_FALSE(b.failed) << b.error;
  // Outputs from index 2 on are the simulated matrices. Vector equality is exact, and a NaN in
  // either run would count as a difference.
  for (int i = 2; i < 5; i++) EXPECT_EQ(embedded::values(a.outputs[i]), embedded::values(b.outputs[i]));
}

}  // namespace
}  // namespace kelvora::enginetest
