// Input that used to run to a success status with nonsense results: each is now refused, or
// warned of, by a message that names the cause; or, where the engine was at fault, mended.
#include <limits>

#include "engine/core_internal.h"
#include "engine_support.h"
#include "matrix/matrix.h"
#include "runtime/registry.h"

namespace kelvora::enginetest {
namespace {

// A job on data of its own: rows of x, first count, second count (as the layout guess reads
// them).
embedded::CallResult DataJob(const std::vector<double>& rows, const std::string& prefs) {
  const size_t n = rows.size() / 3;
  std::vector<double> columns(rows.size());
  for (size_t i = 0; i < n; i++)
    for (size_t j = 0; j < 3; j++) columns[i + j * n] = rows[3 * i + j];
  return Call({embedded::makeMatrix(n, 3, columns), embedded::makeString(prefs)}, 5);
}

bool Warned(const embedded::CallResult& r, const std::string& warning) {
  return std::find(r.warnings.begin(), r.warnings.end(), warning) != r.warnings.end();
}

TEST_F(EngineTest, WeibullWithABlockAtZeroHasFiniteLimits) {
  // At x = 0 the derivatives in alpha and beta are 0 * log 0 in the formulas; their limit is 0.
  embedded::CallResult r =
      DataJob({0, 20, 20, 1, 20, 20, 2, 30, 10, 3, 38, 2, 4, 40, 0},
              "#shape Weibull\n#n_intervals 2\n#runs 999\n#random_seed 4\n#verbose false\n"
              "#write_th th\n");
  ASSERT_FALSE(r.failed) << r.error;
  for (const char* field : {"th.lims", "th.lff", "th.acc", "th.bc"}) {
    SCOPED_TRACE(field);
    const std::vector<double> v = embedded::values(embedded::variable(field));
    ASSERT_FALSE(v.empty());
    for (double x : v) EXPECT_TRUE(std::isfinite(x)) << x;
  }
}

TEST_F(EngineTest, BlocksTooLargeToSimulateAreRefused) {
  struct Row {
    const char* name;
    std::vector<double> rows;
    const char* error;
  } rows[] = {
      {"1e300 trials", {1, 20, 1e300, 2, 30, 40, 3, 38, 40},
       "cannot simulate a block of 1e+300 trials (at x = 1): at most 65535 per block"},
      {"two blocks merged past 16 bits", {1, 20, 40, 2, 30000, 40000, 2, 30000, 40000, 3, 38, 40},
       "cannot simulate a block of 80000 trials (at x = 2): at most 65535 per block"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    embedded::CallResult r = DataJob(row.rows, "#runs 10\n#verbose false\n");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, row.error);
  }
  // Without simulations the fit of such data stands.
  EXPECT_FALSE(DataJob({1, 20, 40, 2, 30000, 40000, 2, 30000, 40000, 3, 38, 40}, "#runs 0\n").failed);
  EXPECT_FALSE(DataJob({1, 20, 40, 2, 65000, 535, 3, 38, 40}, "#runs 2\n#verbose false\n").failed);
}

TEST_F(EngineTest, ProportionAboveOneAmongProportionsIsWarnedOf) {
  const std::string warning =
      "y values in data matrix are read as percentages because y = 1.3 in block 3 exceeds 1, "
      "but none reaches 10: is that a proportion out of range?";
  embedded::CallResult doubtful = DataJob({1, 0.5, 40, 2, 0.7, 40, 3, 1.3, 40, 4, 0.95, 40}, "#runs 0\n");
  EXPECT_TRUE(Warned(doubtful, warning)) << doubtful.error;
  // Real percentages, and proportions, go without a word.
  for (const std::vector<double>& rows :
       {std::vector<double>{1, 1.3, 40, 2, 60, 40, 3, 85, 40, 4, 97.5, 40},
        std::vector<double>{1, 0.5, 40, 2, 0.7, 40, 3, 0.8, 40, 4, 0.95, 40}}) {
    embedded::CallResult r = DataJob(rows, "#runs 0\n");
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
  }
}

TEST_F(EngineTest, FailedRefitsAreCountedOnTheConsoleAsAResultAndWarnedOfWhenTheyAreTheMany) {
  struct Row {
    int failed;
    const char* console;  // "" : nothing said
    const char* warning;  // "" : none
  } rows[] = {
      {6, "6 of 10 refits failed: the statistics of the simulations count the other 4\n",
       "6 of 10 simulated data sets could not be refitted: the statistics of the simulations "
       "rest on the other 4"},
      {5, "5 of 10 refits failed: the statistics of the simulations count the other 5\n",
       "5 of 10 simulated data sets could not be refitted: the statistics of the simulations "
       "rest on the other 5"},
      {1, "1 of 10 refits failed: the statistics of the simulations count the other 9\n", ""},
      {0, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failed);
    double counted = -1;
    embedded::CallResult r = embedded::run([&] {
      TabulaRasa();
      m_init();
      matrix* sim = m_new(M_ALLOCATE, 2, 10, 4);
      for (int run = 0; run < 10; run++)
        for (int p = 0; p < 4; p++)
          sim->data[run * sim->step[0] + p * sim->step[1]] =
              run < row.failed ? std::numeric_limits<double>::quiet_NaN() : 1.0;
      matrix* result = m_new(nullptr, 2, 1, 1);
      EXPECT_EQ(core_detail::ReportFailedRefits(10, sim, result, true), static_cast<uint32_t>(row.failed));
      counted = *result->data;
      m_free(result);
      m_free(sim);
    });
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(counted, row.failed);
    EXPECT_EQ(r.console, row.console);
    if (row.warning[0] == '\0')
      EXPECT_TRUE(r.warnings.empty());
    else
      EXPECT_EQ(r.warnings, std::vector<std::string>{row.warning});
  }
  // A whole job writes the count where #write_failed_refits says.
  embedded::CallResult job = Job("#runs 20\n#verbose false\n#write_failed_refits nf\n");
  ASSERT_FALSE(job.failed) << job.error;
  EXPECT_EQ(embedded::values(embedded::variable("nf")), std::vector<double>{0});
}

// Two stimulus levels for three free parameters (alpha, beta, lambda): the Fisher information
// is singular. The covariance is NaN with a warning that says why, and so are the bootstrap-t
// terms of every refit, with a count; the estimate and the refits are as usual.
TEST_F(EngineTest, ASingularFisherInformationGivesNaNWithItsReason) {
  embedded::CallResult r = Call(
      {embedded::makeMatrix(2, 3, {2, 4, 30, 45, 20, 5}),
       embedded::makeString("#shape Weibull\n#n_intervals 2\n#runs 20\n#random_seed 3\n"
                            "#verbose false\n#do_bootstrap_t true\n#write_cov cov\n"
                            "#write_pa pa\n")},
      5);
  ASSERT_FALSE(r.failed) << r.error;
  ASSERT_EQ(r.warnings.size(), 3u);
  EXPECT_EQ(r.warnings[0].rfind("the Fisher information at the generating parameters is nearly "
                                "singular (reciprocal condition ", 0),
            0u)
      << r.warnings[0];
  EXPECT_NE(r.warnings[0].find("): covariance, least-favourable directions, BCa accelerations "
                               "and bootstrap-t terms are NaN (an estimate on a bound of its "
                               "prior, or too few levels)"),
            std::string::npos)
      << r.warnings[0];
  EXPECT_EQ(r.warnings[1], "20 of 20 refits have a singular or nearly singular Fisher "
                           "information: their bootstrap-t terms are NaN");
  // The estimate that makes it singular, warned of last.
  EXPECT_EQ(r.warnings[2], "lambda = 0.05 is on the upper bound 0.05 of its prior: "
                           "#lambda_limits or #lambda_prior widens it");
  for (double v : embedded::values(embedded::variable("cov"))) EXPECT_TRUE(std::isnan(v));
  for (double v : embedded::values(embedded::variable("pa.t1"))) EXPECT_TRUE(std::isnan(v));
  for (double v : embedded::values(embedded::variable("pa.est"))) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(EngineTest, WriteDataNamesASimulationThatExists) {
  struct Row {
    const char* value;
    const char* error;    // "" : the job runs
    const char* warning;  // "" : none
    bool written;
  } rows[] = {
      {"3, d", "", "", true},
      {"11, d", "", "WRITE_DATA asks for simulation 11 of 10, so \"d\" is not written", false},
      {"0, d", "", "WRITE_DATA asks for simulation 0 of 10, so \"d\" is not written", false},
      {"d", "",
       "WRITE_DATA names no simulation, so \"d\" is not written (give its number first: "
       "\"#WRITE_DATA 1, d\")",
       false},
      {"1e10, d", "WRITE_DATA: \"1e10\" is not the number of a simulation (a whole number from 1)", "", false},
      {"1.5, d", "WRITE_DATA: \"1.5\" is not the number of a simulation (a whole number from 1)", "", false},
      {"null", "", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    embedded::clearWorkspace();
    embedded::CallResult r = Job(std::string("#runs 10\n#verbose false\n#write_data ") + row.value);
    EXPECT_EQ(r.error, row.error);
    if (row.warning[0] != '\0') {
      EXPECT_TRUE(Warned(r, row.warning)) << r.warnings.size();
    } else {
      EXPECT_TRUE(r.warnings.empty());
    }
    EXPECT_EQ(Elements(embedded::variable("d")) > 0, row.written);
  }
}

TEST_F(EngineTest, AsymptotePriorBeyondOneIsRefusedInTheUsersWords) {
  struct Row {
    const char* prefs;
    const char* error;  // "" : accepted
  } rows[] = {
      {"#lambda_prior flat 0 2", "LAMBDA_PRIOR flat 0 2: the prior reaches 2, but lambda must stay below 1"},
      {"#lambda_prior cosine 0 1.5",
       "LAMBDA_PRIOR cosine 0 1.5: the prior reaches 1.5, but lambda must stay below 1"},
      {"#n_intervals 1\n#gamma_prior flat 0 2", "GAMMA_PRIOR flat 0 2: the prior reaches 2, but gamma must stay below 1"},
      {"#lambda_prior flat 0 0.1", ""},
      {"#lambda_prior Gaussian 0.01 0.01", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.prefs);
    embedded::CallResult r = Job(std::string("#runs 0\n#verbose false\n") + row.prefs);
    EXPECT_EQ(r.error, row.error);
  }
}

TEST_F(EngineTest, SimulationsThatCannotFitInMemoryAreRefusedBeforeTheyStart) {
  embedded::CallResult r = Job("#runs 2000000000\n#verbose false\n");
  ASSERT_TRUE(r.failed);
  EXPECT_EQ(r.error.rfind("2000000000 simulations need about 576000 MB of memory for their results, "
                          "but only ", 0), 0u) << r.error;
  EXPECT_TRUE(Contains(r.error, " MB are available: reduce RUNS or the simulated results written"));
  // Fewer simulated results need less: without thresholds, slopes and statistics, the same
  // job needs the memory of the parameters (4 columns) and the scores (4 + 1).
  embedded::CallResult fewer = Job("#runs 2000000000\n#verbose false\n#cuts\n#compute_stats false\n");
  ASSERT_TRUE(fewer.failed);
  EXPECT_EQ(fewer.error.rfind("2000000000 simulations need about 288000 MB", 0), 0u) << fewer.error;
}

}  // namespace
}  // namespace kelvora::enginetest
