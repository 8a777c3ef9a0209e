// A coverage check run in parts, in any order, and merged, against the check run whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "coverage/coverage.h"
#include "coverage/share.h"
#include "host/embedded/embedded.h"

namespace kelvora::coverage {
namespace {

// A shallow truth, so that some experiments cannot be fitted and are counted as failed.
jobs::JobInput Job() {
  // The text is built in two steps: the settings first, then one row per stimulus value under
  // "#data". Each row ends in a newline, so a test can append a further setting as a line of its
  // own.
  jobs::JobInput job;
  job.prefs = "#shape Weibull\n#n_intervals 2\n#runs 19\n#sens 0\n#cuts 0.5\n"
              "#conf 0.159 0.841\n#gen_params 3 0.3 0.5 0\n#random_seed 11\n#data\n";
  // std::to_string writes six decimals, so the first row reads "1.500000 25 25".
  for (double x : {1.5, 2.0, 2.5, 3.0, 3.5, 4.5}) job.prefs += std::to_string(x) + " 25 25\n";
  return job;
}

// Comparing bytes instead of using == makes two NaNs with the same bits equal and tells 0.0 from
// -0.0, which is what "to the last bit" needs.
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every figure of two reports, to the last bit.
void ExpectSameReport(const CoverageReport& a, const CoverageReport& b) {
  EXPECT_EQ(a.experiments, b.experiments);
  EXPECT_EQ(a.failed, b.failed);
  EXPECT_EQ(a.seed, b.seed);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Same(a.truth[i], b.truth[i]));
  // The sizes must agree before the loop indexes both vectors with one i. A failed ASSERT leaves
  // only this helper, not the test that called it.
  ASSERT_EQ(a.intervals.size(), b.intervals.size());
  for (size_t i = 0; i < a.intervals.size(); ++i) {
    const IntervalRow &x = a.intervals[i], &y = b.intervals[i];
    EXPECT_EQ(x.quantity, y.quantity);
    EXPECT_EQ(x.kind, y.kind);
    EXPECT_EQ(x.experiments, y.experiments);
    // The first element is spelled std::pair because the list takes its element type from it; the
    // bare braces after it are then converted to that type.
    for (auto [u, v] : {std::pair{x.cut, y.cut}, {x.lowerLevel, y.lowerLevel},
                        {x.coverage, y.coverage}, {x.below, y.below}, {x.above, y.above},
                        {x.nan, y.nan}, {x.coverageSe, y.coverageSe}})
      EXPECT_TRUE(Same(u, v)) << x.quantity << " " << u << " " << v;
  }
  ASSERT_EQ(a.estimates.size(), b.estimates.size());
  for (size_t i = 0; i < a.estimates.size(); ++i) {
    const EstimateRow &x = a.estimates[i], &y = b.estimates[i];
    EXPECT_EQ(x.experiments, y.experiments);
    for (auto [u, v] : {std::pair{x.truth, y.truth}, {x.mean, y.mean}, {x.bias, y.bias},
                        {x.rmse, y.rmse}})
      EXPECT_TRUE(Same(u, v)) << x.quantity << " " << u << " " << v;
  }
  ASSERT_EQ(a.failures.size(), b.failures.size());
  // Messages are compared position by position, so the order of the failure list has to agree too.
  for (size_t i = 0; i < a.failures.size(); ++i) {
    EXPECT_EQ(a.failures[i].message, b.failures[i].message);
    EXPECT_EQ(a.failures[i].count, b.failures[i].count);
  }
}

class CoverageShares : public ::testing::Test {
 protected:
  // The whole check runs once and its report is shared by the tests, which only read it.
  static void SetUpTestSuite() {
    embedded::setConsoleSink(nullptr);
    embedded::setWarningSink(nullptr);
    whole_ = new CoverageReport;
    CoverageOptions options;
    options.experiments = kExperiments;
    std::string error;
    ASSERT_TRUE(RunCoverage(Job(), options, whole_, &error)) << error;
    // With no failed experiment the failure lists would both be empty, and comparing them would
    // show nothing.
    ASSERT_GT(whole_->failed, 0u);
  }
  static void TearDownTestSuite() { delete whole_; }

  // Runs one share, with part counted from 1, of the same job and experiment count as the whole
  // check. Only source and bytes are filled in, so a merge has to find the part number in the
  // bytes; source is the name that its error messages quote. EXPECT is used because ASSERT cannot
  // stand in a function that returns a value.
  static CoveragePiece Run(uint32_t part, uint32_t parts, unsigned threads = 1) {
    CoverageOptions options;
    options.experiments = kExperiments;
    options.threads = threads;
    CoveragePiece piece;
    piece.source = "part " + std::to_string(part);
    std::string error;
    EXPECT_TRUE(RunCoverageShare(Job(), options, part, parts, &piece.bytes, &error)) << error;
    return piece;
  }

  // Four parts get 10 experiments each, while 3 and 7 do not divide 40, so those splits have parts
  // of unequal size.
  static constexpr uint32_t kExperiments = 40;
  static CoverageReport* whole_;
};
CoverageReport* CoverageShares::whole_ = nullptr;

TEST_F(CoverageShares, MergedPartsGiveTheWholeChecksBitsInAnyOrder) {
  for (uint32_t parts : {1u, 3u, 7u}) {
    std::vector<CoveragePiece> pieces;
    // The thread count runs through 2, 3, 1, 2 and so on, so the parts of one check differ in it
    // and the merged bits must not depend on it.
    for (uint32_t k = 1; k <= parts; ++k) pieces.push_back(Run(k, parts, 1 + k % 3));
    // Seeding with the number of parts gives the same shuffled order on every run with the same
    // library.
    std::shuffle(pieces.begin(), pieces.end(), std::mt19937(parts));
    CoverageReport merged;
    std::string error;
    ASSERT_TRUE(MergeCoverage(pieces, &merged, &error)) << error;
    SCOPED_TRACE(std::to_string(parts) + " parts");
    ExpectSameReport(merged, *whole_);
  }
}

TEST_F(CoverageShares, APartThatCouldNotRunCountsItsExperimentsAsFailed) {
  // Part 1 of 4 (experiments 1 to 10) failed: the others are counted as in one run.
  std::vector<CoveragePiece> pieces = {{"chunk 1", "", "its worker died twice", 1, 4}};
  for (uint32_t k = 2; k <= 4; ++k) pieces.push_back(Run(k, 4));
  CoverageReport merged;
  std::string error;
  ASSERT_TRUE(MergeCoverage(pieces, &merged, &error)) << error;
  EXPECT_EQ(merged.experiments, kExperiments);
  ASSERT_FALSE(merged.failures.empty());
  EXPECT_EQ(merged.failures[0].message, "its worker died twice");
  EXPECT_EQ(merged.failures[0].count, 10u);
  // The failures of part 1 alone, from a merge in which the other parts failed.
  uint32_t failedInPart1 = 0;
  {
    // Part 1 really runs here and parts 2 to 4 are the made-up failures, the reverse of the merge
    // above.
    CoveragePiece part1 = Run(1, 4);
    CoverageReport alone;
    ASSERT_TRUE(MergeCoverage({part1, {"2", "", "x", 2, 4}, {"3", "", "x", 3, 4},
                               {"4", "", "x", 4, 4}},
                              &alone, &error))
        << error;
    // Parts 2 to 4 add 3 x 10 = 30 failures; what is left are the experiments of part 1 that
    // failed by themselves. A count of 32 would mean 2.
    failedInPart1 = alone.failed - 30;
  }
  // All 10 experiments of part 1 count as failed in place of its own failures. With 5 failures in
  // the whole check, 2 of them in part 1, the merge must report 5 - 2 + 10 = 13.
  EXPECT_EQ(merged.failed, whole_->failed - failedInPart1 + 10);
}

TEST_F(CoverageShares, TheMergeRefusesPartsThatDoNotMakeOneCheck) {
  const CoveragePiece a = Run(1, 3), b = Run(2, 3), c = Run(3, 3);
  CoveragePiece other;
  {
    // This is a proper part 3 of 3, but of a check with 41 experiments, so only the experiment
    // count sets it apart from the parts above.
    CoverageOptions options;
    options.experiments = kExperiments + 1;
    std::string error;
    ASSERT_TRUE(RunCoverageShare(Job(), options, 3, 3, &other.bytes, &error)) << error;
    other.source = "other";
  }
  // Only the last byte is missing, and the copy keeps the source "part 3" that the message names.
  CoveragePiece truncated = c;
  truncated.bytes.pop_back();
  const struct {
    std::vector<CoveragePiece> pieces;
    std::string error;
  } cases[] = {
      {{a, c}, "part 2 of 3 is missing"},
      {{a, b, b, c}, "part 2 of 3 is given twice: part 2 and part 2"},
      {{a, b, other},
       "other belongs to other work than part 1 (another job, other options or another "
       "number of experiments)"},
      {{a, b, truncated}, "part 3 is not a part of a kelvora coverage check (or a damaged one)"},
      {{{"x", "", "it died", 1, 1}}, "no part of the coverage check ran: it died"},
      {{}, "no part to merge"},
  };
  // The loop's c hides the piece c, which the table has already copied.
  for (const auto& c : cases) {
    CoverageReport report;
    std::string error;
    EXPECT_FALSE(MergeCoverage(c.pieces, &report, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(report.experiments, 0u);
  }
}

TEST_F(CoverageShares, DamagedBytesAreRefusedWhereverTheyEnd) {
  const CoveragePiece a = Run(1, 1);
  // The step grows with the length: every length up to 64 is tried, then every second one up to
  // 128, then every third. The full length is left out because that piece is valid.
  for (size_t n = 0; n < a.bytes.size(); n += 1 + n / 64) {
    CoverageReport report;
    std::string error;
    // The error text is empty, so even the piece cut to 0 bytes must be refused as damaged and not
    // counted as a part that failed to run.
    EXPECT_FALSE(MergeCoverage({{"p", a.bytes.substr(0, n), "", 0, 0}}, &report, &error));
    EXPECT_EQ(error, "p is not a part of a kelvora coverage check (or a damaged one)");
  }
}

TEST_F(CoverageShares, AJobTheCheckCannotUseIsEveryPartsError) {
  jobs::JobInput job = Job();
  // The later "#runs 0" has to override the "#runs 19" at the head of the job.
  job.prefs += "#runs 0\n";
  CoverageOptions options;
  std::string share, error;
  EXPECT_FALSE(RunCoverageShare(job, options, 1, 2, &share, &error));
  EXPECT_EQ(error, "the coverage check needs a job with simulations (#runs)");
  EXPECT_TRUE(share.empty());
}

}  // namespace
}  // namespace kelvora::coverage
