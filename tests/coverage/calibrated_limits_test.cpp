// Calibrated limits (#calibrate) seen from outside: asking for them changes no other
// result, and on a model with one free parameter they hold the truth as often as the level
// says.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "coverage/coverage.h"
#include "coverage_support.h"
#include "host/embedded/embedded.h"
#include "jobs/run_job.h"

namespace kelvora::coverage {
namespace {

const char kJob[] =
    "#shape Weibull\n#n_intervals 2\n#runs 99\n#threads 1\n#random_seed 20261223\n#do_bootstrap_t true\n"
    "#write_pa fit\n#write_th th\n#write_sl sl\n#write_st gof\n#write_ldot ld\n"
    "#write_sens_params sens\n#write_r_sim rs\n"
    "#data\n1.0 20 20\n4.0 40 0\n6.0 40 0\n1.6 23 17\n3.5 52 8\n1.8 35 25\n3.0 49 11\n"
    "2.5 40 20\n";

std::map<std::string, jobs::NamedArray> Results(const std::string& prefs) {
  jobs::JobInput input;
  input.prefs = prefs;
  const jobs::JobOutcome out = jobs::RunJob(input);
  EXPECT_TRUE(out.ok) << out.error;
  std::map<std::string, jobs::NamedArray> byName;
  for (const jobs::NamedArray& a : out.results) byName[a.name] = a;
  return byName;
}

TEST(CalibratedLimits, ChangeNoOtherResult) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  const auto plain = Results(kJob);
  const auto calibrated = Results(std::string(kJob) + "#calibrate 19\n");
  for (const auto& [name, a] : plain) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find("clims"), std::string::npos) << "only asked for with #calibrate";
    ASSERT_TRUE(calibrated.count(name));
    const jobs::NamedArray& b = calibrated.at(name);
    ASSERT_EQ(a.rows, b.rows);
    ASSERT_EQ(a.cols, b.cols);
    for (size_t i = 0; i < a.data.size(); i++)
      ASSERT_TRUE(a.data[i] == b.data[i] || (std::isnan(a.data[i]) && std::isnan(b.data[i])))
          << "element " << i;
  }
  for (const char* name : {"fit.clims", "th.clims", "sl.clims"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(calibrated.count(name));
    EXPECT_EQ(calibrated.at(name).rows, 4u);  // one row per level of #conf
  }
  EXPECT_EQ(calibrated.size(), plain.size() + 9);  // clims, clevels, ccensored
  // Refits on three threads, inner bootstraps included, give the same bits.
  const auto threaded = Results(std::string(kJob) + "#calibrate 19\n#threads 3\n");
  for (const char* name : {"fit.clims", "th.clims", "sl.clims", "th.sim"}) {
    SCOPED_TRACE(name);
    const std::vector<double>& a = calibrated.at(name).data;
    const std::vector<double>& b = threaded.at(name).data;
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++)
      EXPECT_TRUE(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))) << "element " << i;
  }
  // The fixed guess rate keeps its percentile limits.
  const jobs::NamedArray& clims = calibrated.at("fit.clims");
  const jobs::NamedArray& quant = calibrated.at("fit.quant");
  for (size_t l = 0; l < 4; l++) EXPECT_EQ(clims.data[l + 2 * 4], quant.data[l + 2 * 4]);
}

// Alpha alone free (beta and lambda fixed at the truth): the percentile limits are close to
// nominal, and the calibrated ones must stay there, tail by tail.
TEST(CalibratedLimits, HoldTheTruthAtTheirLevelWithOneFreeParameter) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  jobs::JobInput job;
  job.prefs =
      "#shape Weibull\n#n_intervals 2\n#gen_params 3 3 0.5 0.01\n#fix_beta 3\n"
      "#fix_lambda 0.01\n#runs 49\n#calibrate 24\n#sens 0\n#cuts 0.5\n#conf 0.159 0.841\n"
      "#random_seed 8\n#data\n1.5 25 25\n2 25 25\n2.5 25 25\n3 25 25\n3.5 25 25\n4.5 25 25\n";
  CoverageOptions options;
  options.experiments = 200;
  options.threads = 4;
  CoverageReport report;
  std::string error;
  ASSERT_TRUE(RunCoverage(job, options, &report, &error)) << error;
  bool found = false;
  for (const IntervalRow& row : report.intervals) {
    if (row.quantity != "alpha" || row.kind != Kind::kCalibrated) continue;
    found = true;
    const double n = row.experiments;
    EXPECT_NEAR(row.coverage, 0.682, 3 * std::sqrt(0.682 * 0.318 / n));
    EXPECT_NEAR(row.below, 0.159, 3 * std::sqrt(0.159 * 0.841 / n));
    EXPECT_NEAR(row.above, 0.159, 3 * std::sqrt(0.159 * 0.841 / n));
    EXPECT_LT(row.nan, 0.05);
  }
  EXPECT_TRUE(found);
}

// The lapse-fixed 2AFC design: inner estimates all on one side of the estimate are common in
// the outer tails, and a share read as exactly 0 or 1 made most 95.4% limits NaN. With the
// continuity-corrected shares and the extreme simulation beyond the runs, none is NaN.
TEST(CalibratedLimits, AreNeverNaNInTheLapseFixedDesign) {
  const CoverageReport report = CoverageOf(
      "#shape Weibull\n#n_intervals 2\n#gen_params 3 3 0.5 0.01\n#fix_lambda 0.01\n"
      "#runs 99\n#calibrate 19\n#sens 0\n#random_seed 190002\n"
      "#data\n1.5 25 25\n2 25 25\n2.5 25 25\n3 25 25\n3.5 25 25\n4.5 25 25\n",
      30);
  EXPECT_EQ(report.failed, 0u);
  size_t rows = 0;
  for (const IntervalRow& row : report.intervals) {
    if (row.kind != Kind::kCalibrated) continue;
    ++rows;
    EXPECT_EQ(row.nan, 0) << row.quantity << " " << row.cut << " at " << row.upperLevel;
  }
  EXPECT_EQ(rows, 2u * (2 + 3 + 3));  // alpha, beta, 3 thresholds, 3 slopes at two levels
}

}  // namespace
}  // namespace kelvora::coverage
