// What front ends ask of a job's text before and after running it: which keys exist, the
// entries as the engine reads them, the cuts and confidence levels the engine will use, and
// the fitted curve by the engine's shape functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "jobs/curve.h"
#include "jobs/options.h"
#include "jobs/results.h"
#include "jobs/run_job.h"

namespace kelvora::jobs {
namespace {

TEST(FrontEndHelpers, OptionKeysAndOutputKeys) {
  const std::vector<std::string> keys = OptionKeys();
  EXPECT_EQ(keys.front(), "SHAPE");
  for (const char* key : {"shape", "LAMBDA_PRIOR", "fix_lambda", "write_pa", "WRITE_TH_LIMS",
                          "write_st_cpe", "write_random_seed"})
    EXPECT_TRUE(IsOptionKey(key)) << key;
  for (const char* key : {"lapse", "write_st_deriv", "write_pa_x", "write_", "", "shape "})
    EXPECT_FALSE(IsOptionKey(key)) << key;
}

// The names front ends are given are those of a job that writes every member of a bundle
// (bootstrap-t terms, calibrated limits and the grid posterior included).
TEST(FrontEndHelpers, ResultNamesAreThoseOfAJobThatWritesEverything) {
  JobInput job;
  job.prefs = "#data\n1 20 20\n2 30 10\n3 38 2\n4 40 0\n#n_intervals 2\n#runs 12\n"
              "#random_seed 5\n#do_bootstrap_t true\n#calibrate 4\n#posterior grid\n#profile true\n"
              "#write_pa fit\n";
  const JobOutcome outcome = RunJob(job);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  ASSERT_GE(outcome.results.size(), 5u);
  std::vector<std::string> outputs, members;
  for (size_t i = 0; i < 5; ++i) outputs.push_back(outcome.results[i].name);
  EXPECT_EQ(outputs, OutputNames());
  for (const NamedArray& a : outcome.results)
    if (a.name.rfind("fit.", 0) == 0) members.push_back(a.name.substr(4));
  std::vector<std::string> expected = MemberNames();
  EXPECT_EQ(expected.front(), "est");
  EXPECT_EQ(expected.back(), "plims");
  std::sort(members.begin(), members.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(members, expected);
}

TEST(FrontEndHelpers, EntriesAreReadAsTheEngineReadsThem) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::string error;
  ASSERT_TRUE(Entries("#shape Weibull  \n#write_pa -a fit\n# a comment\n  #cuts 25 # 50\n"
                      "#write_pa x\n", &entries, &error));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"SHAPE", "Weibull"}, {"WRITE_PA", "-a fit"}, {"CUTS", "25 # 50"}, {"WRITE_PA", "x"}};
  EXPECT_EQ(entries, expected);
  ASSERT_TRUE(Entries("", &entries, &error));
  EXPECT_TRUE(entries.empty());
}

TEST(FrontEndHelpers, LevelsAreTheEnginesDefaultsOrTheJobs) {
  std::vector<double> cuts, conf;
  std::string error;
  ASSERT_TRUE(JobLevels("", &cuts, &conf, &error));
  EXPECT_EQ(cuts, (std::vector<double>{0.2, 0.5, 0.8}));
  EXPECT_EQ(conf, (std::vector<double>{0.023, 0.159, 0.841, 0.977}));
  // Percentages when any value exceeds 1, sorted; the last entry wins.
  ASSERT_TRUE(JobLevels("#cuts 0.1\n#cuts 75 25\n#conf 0.9 0.1", &cuts, &conf, &error));
  EXPECT_EQ(cuts, (std::vector<double>{0.25, 0.75}));
  EXPECT_EQ(conf, (std::vector<double>{0.1, 0.9}));
  EXPECT_FALSE(JobLevels("#conf 0.1 abc", &cuts, &conf, &error));
  EXPECT_EQ(error, "Bad numeric format in entry #2 of CONF");
  std::vector<double> psi = {1};
  ASSERT_TRUE(JobLevels("", &cuts, &conf, &error, &psi));
  EXPECT_TRUE(psi.empty());
  ASSERT_TRUE(JobLevels("#psi_cuts 75 50", &cuts, &conf, &error, &psi));
  EXPECT_EQ(psi, (std::vector<double>{0.5, 0.75}));
}

TEST(FrontEndHelpers, CurveOfTheJobsShape) {
  const double p[4] = {3.0, 4.0, 0.5, 0.02};
  Curve curve;
  std::string error;
  ASSERT_TRUE(EvaluateCurve("#shape Weib\n#runs 9", p, {0.0, 3.0, 6.0}, &curve, &error));
  EXPECT_EQ(curve.shape, "Weibull");
  for (size_t i = 0; i < 3; ++i) {
    const double x = 3.0 * static_cast<double>(i);
    EXPECT_NEAR(curve.psi[i], 0.5 + 0.48 * (1 - std::exp(-std::pow(x / 3.0, 4.0))), 1e-14);
  }
  ASSERT_TRUE(EvaluateCurve("", p, {3.0}, &curve, &error));  // logistic by default
  EXPECT_EQ(curve.shape, "logistic");
  EXPECT_NEAR(curve.psi[0], 0.5 + 0.48 * 0.5, 1e-14);
  EXPECT_FALSE(EvaluateCurve("#shape banana", p, {1.0}, &curve, &error));
  EXPECT_EQ(error.rfind("Unknown SHAPE \"banana\"", 0), 0u) << error;
}

// The residuals of a fitted job: each is the signed root of the binomial deviance of its block
// (written out here), and their squares add up to the deviance the job reports.
TEST(FrontEndHelpers, DevianceResidualsOfTheFittedCurve) {
  const std::vector<double> x = {1, 2, 3, 4, 5}, right = {21, 27, 33, 38, 40},
                            trials = {40, 40, 40, 40, 40};
  JobInput job;
  job.prefs = "#shape logistic\n#matrix_format xrn\n#write_pa fit";
  job.rows = x.size();
  for (const auto* column : {&x, &right, &trials})
    job.data.insert(job.data.end(), column->begin(), column->end());
  const JobOutcome outcome = RunJob(job);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const NamedArray* est = nullptr;
  const NamedArray* stats = nullptr;
  for (const NamedArray& a : outcome.results) {
    if (a.name == "est") est = &a;
    if (a.name == "stats") stats = &a;
  }
  ASSERT_TRUE(est != nullptr && stats != nullptr);
  Curve curve;
  std::string error;
  ASSERT_TRUE(EvaluateCurve(job.prefs, est->data.data(), x, &curve, &error)) << error;
  std::vector<double> residuals;
  ASSERT_TRUE(DevianceResiduals(right, trials, curve.psi, &residuals, &error)) << error;
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double p = right[i] / trials[i], q = curve.psi[i];
    const double term = right[i] * std::log(p / q) +
                        (p < 1 ? (trials[i] - right[i]) * std::log((1 - p) / (1 - q)) : 0.0);
    EXPECT_NEAR(residuals[i], (p > q ? 1 : -1) * std::sqrt(2 * term), 1e-12) << "block " << i;
    sum += residuals[i] * residuals[i];
  }
  EXPECT_NEAR(sum, stats->data[0], 1e-12);
  EXPECT_FALSE(DevianceResiduals({5}, {4}, {0.5}, &residuals, &error));
  EXPECT_EQ(error, "block 1: correct must lie between 0 and the trials");
  EXPECT_FALSE(DevianceResiduals({1, 2}, {4}, {0.5}, &residuals, &error));
  EXPECT_EQ(error, "correct, trials and psi must have one value per block");
}

}  // namespace
}  // namespace kelvora::jobs
