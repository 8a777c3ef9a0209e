// Jobs with thresholds on psi (#psi_cuts): each run's threshold is taken at its own guess and
// lapse rates, a level a run's curve never reaches is NaN in that run, a level the fit never
// reaches has no limits, and with the asymptotes fixed every member equals that of the cut on
// F at the same level. Thresholds are checked against the logistic's closed form written here.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine_support.h"

namespace kelvora::enginetest {
namespace {

// A yes/no experiment: 8 levels of 40 trials.
const std::vector<double> kYesNoX = {1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<double> kYesNoRight = {3, 5, 9, 17, 25, 33, 36, 38};

embedded::CallResult YesNoJob(const std::string& prefs) {
  std::vector<double> columns = kYesNoX;
  for (double r : kYesNoRight) columns.push_back(r);
  for (double r : kYesNoRight) columns.push_back(40 - r);
  return Call({embedded::makeMatrix(8, 3, columns),
               embedded::makeString("#verbose false\n#n_intervals 1\n" + prefs)},
              5);
}

// psi = gamma + (1 - gamma - lambda) / (1 + exp((alpha - x) / beta)) = level, solved for x,
// and its slope there; NaN where psi never reaches the level.
struct Point {
  double x, slope;
};
Point LogisticPsiThreshold(const double* p, double level) {
  const double k = 1 - p[2] - p[3];
  const double y = (level - p[2]) / k;
  if (!(y > 0 && y < 1)) return {NAN, NAN};
  return {p[0] + p[1] * std::log(y / (1 - y)), k * y * (1 - y) / p[1]};
}

// The bits of every value, so that NaN equals NaN.
std::vector<uint64_t> Bits(const std::vector<double>& values) {
  std::vector<uint64_t> bits(values.size());
  std::memcpy(bits.data(), values.data(), values.size() * sizeof(double));
  return bits;
}

std::vector<double> Row(const mxArray* a, size_t row) {
  std::vector<double> out;
  for (size_t c = 0; c < embedded::dims(a)[1]; ++c) out.push_back(At(a, row, c));
  return out;
}

const mxArray* Field(const char* variable, const char* field) {
  const mxArray* s = embedded::variable(variable);
  return s == nullptr ? nullptr : mxGetField(s, 0, field);
}

TEST_F(EngineTest, EachRunsThresholdOnPsiIsTakenAtItsOwnAsymptotes) {
  const double levels[] = {0.5, 0.9, 0.97};
  const embedded::CallResult r =
      YesNoJob("#runs 120\n#random_seed 11\n#psi_cuts 0.5 0.9 0.97\n#write_pa pa\n"
               "#write_psi_th pth\n#write_psi_sl psl\n");
  ASSERT_FALSE(r.failed) << r.error;
  const mxArray* est = Field("pa", "est");
  const mxArray* sim = Field("pa", "sim");
  ASSERT_EQ(Dims(Field("pth", "sim")), (std::vector<size_t>{120, 3}));
  for (size_t c = 0; c < 3; ++c) {
    const std::vector<double> p = Row(est, 0);
    const Point expected = LogisticPsiThreshold(p.data(), levels[c]);
    EXPECT_NEAR(At(Field("pth", "est"), 0, c), expected.x, 1e-12);
    EXPECT_NEAR(At(Field("psl", "est"), 0, c), expected.slope, 1e-12);
  }
  size_t unreached = 0;
  for (size_t run = 0; run < 120; ++run) {
    const std::vector<double> p = Row(sim, run);
    ASSERT_FALSE(std::isnan(p[0])) << "run " << run;
    for (size_t c = 0; c < 3; ++c) {
      SCOPED_TRACE(::testing::Message() << "run " << run << ", level " << levels[c]);
      const Point expected = LogisticPsiThreshold(p.data(), levels[c]);
      const double t = At(Field("pth", "sim"), run, c), s = At(Field("psl", "sim"), run, c);
      if (std::isnan(expected.x)) {
        EXPECT_TRUE(std::isnan(t) && std::isnan(s));
        unreached++;
      } else {
        EXPECT_NEAR(t, expected.x, 1e-9 * std::fabs(expected.x));
        EXPECT_NEAR(s, expected.slope, 1e-9 * std::fabs(expected.slope));
      }
    }
  }
  // Runs whose lapse rate exceeds 0.03 never reach 0.97: the design has some of both.
  EXPECT_GT(unreached, 0u);
  EXPECT_LT(unreached, 120u);
}

TEST_F(EngineTest, DerivativesOfThresholdsOnPsiIncludeTheAsymptotes) {
  for (const bool tied : {false, true}) {
    SCOPED_TRACE(tied ? "lambda = gamma" : "gamma and lambda free");
    const embedded::CallResult r = YesNoJob(std::string(tied ? "#lambda_equals_gamma true\n" : "") +
                                            "#runs 20\n#random_seed 3\n#psi_cuts 0.3 0.8\n"
                                            "#write_pa pa\n#write_psi_th pth\n");
    ASSERT_FALSE(r.failed) << r.error;
    const std::vector<double> p = Row(Field("pa", "est"), 0);
    const mxArray* deriv = Field("pth", "deriv");
    ASSERT_EQ(Dims(deriv), (std::vector<size_t>{4, 2}));
    for (size_t c = 0; c < 2; ++c) {
      const double level = c == 0 ? 0.3 : 0.8;
      for (size_t q = 0; q < 4; ++q) {
        SCOPED_TRACE(::testing::Message() << "level " << level << ", parameter " << q);
        // Tied, gamma is no parameter of its own: lambda moves both asymptotes.
        auto moved = [&](double h) {
          std::vector<double> v = p;
          v[q] += h;
          if (tied && q == 3) v[2] += h;
          return LogisticPsiThreshold(v.data(), level).x;
        };
        const double h = 1e-6;
        const double difference = tied && q == 2 ? 0 : (moved(h) - moved(-h)) / (2 * h);
        EXPECT_NEAR(At(deriv, q, c), difference, 1e-6 * std::max(1.0, std::fabs(difference)));
      }
      EXPECT_NE(At(deriv, 3, c), 0.0);
    }
  }
}

TEST_F(EngineTest, LevelsTheFittedPsiNeverReachesHaveNoLimits) {
  // 2AFC with the lapse rate fixed at 0.02: psi lies in [0.5, 0.98].
  const embedded::CallResult r =
      Job("#verbose false\n#runs 40\n#random_seed 5\n#conf 0.2 0.8\n#fix_lambda 0.02\n"
          "#psi_cuts 0.4 0.75 0.99\n"
          "#do_bootstrap_t true\n#calibrate 5\n#write_psi_th pth\n#write_psi_sl psl\n");
  ASSERT_FALSE(r.failed) << r.error;
  for (const char* bundle : {"pth", "psl"})
    for (size_t c : {0u, 2u}) {
      SCOPED_TRACE(::testing::Message() << bundle << " column " << c);
      EXPECT_TRUE(std::isnan(At(Field(bundle, "est"), 0, c)));
      for (const char* member : {"sim", "quant", "lims", "bc", "acc", "t1", "t2", "clims"})
        for (double v : Column(Field(bundle, member), c))
          EXPECT_TRUE(std::isnan(v)) << member;
      EXPECT_TRUE(std::isnan(At(Field(bundle, "deriv"), 0, c)));  // alpha's; the others are fixed
    }
  // The level inside the range has every kind of limit.
  for (const char* member : {"quant", "lims", "clims"})
    for (double v : Column(Field("pth", member), 1)) EXPECT_FALSE(std::isnan(v)) << member;
}

TEST_F(EngineTest, WithFixedAsymptotesThresholdsOnPsiAreThoseOnF) {
  // gamma = 0.5 and lambda = 0: psi = 0.75 where F = 0.5, and dpsi/dx = dF/dx / 2 there.
  const embedded::CallResult r =
      Job("#verbose false\n#runs 60\n#random_seed 9\n#fix_lambda 0\n#cuts 0.2 0.5 0.8\n"
          "#psi_cuts 0.75\n#do_bootstrap_t true\n#calibrate 5\n#write_th th\n#write_sl sl\n"
          "#write_psi_th pth\n#write_psi_sl psl\n");
  ASSERT_FALSE(r.failed) << r.error;
  for (const char* member : {"est", "sim", "cpe", "deriv", "lff", "bc", "acc", "quant", "lims",
                             "t1", "t2", "tlims", "clims", "clevels", "ccensored"}) {
    SCOPED_TRACE(member);
    const bool scaled = std::string(member) != "lff" && std::string(member) != "bc" &&
                        std::string(member) != "acc" && std::string(member) != "cpe" &&
                        std::string(member) != "clevels" && std::string(member) != "ccensored";
    EXPECT_EQ(Bits(Column(Field("pth", member), 0)), Bits(Column(Field("th", member), 1)));
    std::vector<double> half = Column(Field("sl", member), 1);
    if (scaled)
      for (double& v : half) v *= 0.5;
    EXPECT_EQ(Bits(Column(Field("psl", member), 0)), Bits(half));
  }
}

}  // namespace
}  // namespace kelvora::enginetest
