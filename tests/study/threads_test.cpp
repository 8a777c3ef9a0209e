// Groups fitted on many threads give the bits of one thread (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <thread>

#include "study/comparisons.h"
#include "study_support.h"

namespace kelvora::study {
namespace {

using testing::Texts;

// The run with one group at a time and one refit thread is the baseline; each later run changes
// only the threading, so a differing bit can only come from how the work was split or ordered.
TEST(StudyThreads, EveryNumberOfThreadsGivesTheBitsOfOne) {
  Options o;
  o.x = "contrast";
  o.correct = "n_correct";
  o.trials = "n_trials";
  o.by = {"task", "size"};
  o.prefs = "#n_intervals 4\n#runs 40\n#random_seed 12\n#do_bootstrap_t true\n#threads 1\n";
  const std::string table = testing::Slurp(testing::kData + "study_blocks.csv");
  o.parallel = 1;
  const StudyResult one = testing::RunOnText(table, o);
  ASSERT_TRUE(one.ok) << one.error;
  // Shows that the baseline made the bootstrap-t limits; without this column the runs below would
  // agree without covering that work.
  ASSERT_NE(one.thresholds.Find("tlims_0.977"), nullptr);
  // Groups side by side, or one at a time with each one's refits on 4 threads.
  for (const auto& [threads, refitThreads] : {std::pair{2u, ""}, std::pair{8u, ""},
                                              std::pair{0u, ""}, std::pair{1u, "#threads 4\n"}}) {
    SCOPED_TRACE(threads);
    Options each = o;
    each.parallel = threads;
    // The base prefs end in a newline, so the added key starts a line of its own.
    each.prefs += refitThreads;
    const StudyResult many = testing::RunOnText(table, each);
    ASSERT_TRUE(many.ok) << many.error;
    ASSERT_EQ(many.groups.size(), one.groups.size());
    for (size_t g = 0; g < one.groups.size(); ++g) {
      // Groups are matched by index, so their order must not depend on which one finishes first.
      EXPECT_EQ(many.groups[g].key, one.groups[g].key);
      const auto& a = one.groups[g].outcome.results;
      const auto& b = many.groups[g].outcome.results;
      ASSERT_EQ(a.size(), b.size());
      for (size_t k = 0; k < a.size(); ++k)
        EXPECT_TRUE(testing::SameBits(a[k].data, b[k].data)) << a[k].name;
    }
    EXPECT_EQ(Texts(AllComparisons(many), "quant_0.977"),
              Texts(AllComparisons(one), "quant_0.977"));
  }
}

// The pairs of a chunk are compared on several threads: the table is the one made one pair
// at a time.
TEST(StudyThreads, ComparisonsOnManyThreadsComeInThePairsOrder) {
  std::string table = "subject,condition,x,k,n\n";
  // The counts rise by 2 correct per level and the remainder shifts a group by 0 to 4, so they
  // stay between 9 and 19 of 20. For s0 and A, 65 % 5 is 0, giving 9, 11, 13, 15; for B it is 1,
  // giving 10, 12, 14, 16.
  for (int s = 0; s < 20; ++s)
    for (const char* c : {"A", "B"})
      for (int x = 1; x <= 4; ++x)
        table += "s" + std::to_string(s) + "," + c + "," + std::to_string(x) + "," +
                 std::to_string(7 + 2 * x + (s * 7 + c[0]) % 5) + ",20\n";
  Options o;
  o.x = "x";
  o.correct = "k";
  o.trials = "n";
  o.by = {"subject", "condition"};
  o.prefs = "#n_intervals 2\n#runs 30\n#random_seed 4";
  const StudyResult r = testing::RunOnText(table, o);
  ASSERT_TRUE(r.ok) << r.error;
  const Table all = AllComparisons(r);
  // The pairs share a subject or a condition: 190 pairs of subjects under each of two conditions,
  // plus 20 pairs of A with B, make 400. Each gives two rows per cut.
  ASSERT_EQ(all.rows(), (20 * 19 + 20) * 2 * r.cuts.size());
  ComparisonRows rows(r);
  Table one = rows.Empty();
  for (Table chunk; rows.Next(&chunk, 1);)
    for (size_t c = 0; c < one.columns.size(); ++c) {
      // Numbers and texts are both appended whatever the column's kind; the vector a column does
      // not use adds nothing.
      one.columns[c].numbers.insert(one.columns[c].numbers.end(), chunk.columns[c].numbers.begin(),
                                    chunk.columns[c].numbers.end());
      one.columns[c].texts.insert(one.columns[c].texts.end(), chunk.columns[c].texts.begin(),
                                  chunk.columns[c].texts.end());
    }
  ASSERT_EQ(one.rows(), all.rows());
  for (size_t c = 0; c < all.columns.size(); ++c) {
    EXPECT_EQ(all.columns[c].texts, one.columns[c].texts) << all.columns[c].name;
    // Compared by bits, since a NaN limit would not equal itself under ==.
    EXPECT_TRUE(testing::SameBits(all.columns[c].numbers, one.columns[c].numbers))
        << all.columns[c].name;
  }
}

TEST(StudyThreads, StudiesSideBySideOnThreadsOfTheirOwn) {
  // Two front-end threads, each running a study with its own workers, as two Python threads
  // might: each gets the results it gets alone.
  Options o;
  o.x = "level";
  o.correct = "response";
  o.by = {"subject", "condition"};
  o.prefs = "#shape Weibull\n#runs 20\n#random_seed 3";
  o.parallel = 3;
  const std::string table = testing::Slurp(testing::kData + "study_trials.csv");
  const StudyResult alone = testing::RunOnText(table, o);
  StudyResult side[2];
  // Both threads only read the table and options, and each writes its own element of side; the
  // joins must come before the results are read.
  std::thread first([&] { side[0] = testing::RunOnText(table, o); });
  std::thread second([&] { side[1] = testing::RunOnText(table, o); });
  first.join();
  second.join();
  for (const StudyResult& r : side) {
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Texts(r.thresholds, "lims_0.023"), Texts(alone.thresholds, "lims_0.023"));
    EXPECT_EQ(Texts(r.fits, "D"), Texts(alone.fits, "D"));
  }
}

TEST(StudyThreads, KeepGoingIsAskedOnTheCallingThreadAndStopsEveryGroup) {
  Options o;
  o.x = "contrast";
  o.correct = "n_correct";
  o.trials = "n_trials";
  o.by = {"task", "size"};
  // Long enough that no group ends before it is stopped.
  o.prefs = "#n_intervals 4\n#runs 400000\n#random_seed 12";
  const std::string table = testing::Slurp(testing::kData + "study_blocks.csv");
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    o.parallel = threads;
    const std::thread::id caller = std::this_thread::get_id();
    // Plain variables suffice because the callback is expected on this thread alone, which the
    // test checks.
    int asked = 0;
    bool elsewhere = false;
    o.keepGoing = [&] {
      elsewhere = elsewhere || std::this_thread::get_id() != caller;
      // True for the first two calls, false from the third on.
      return ++asked < 3;
    };
    const StudyResult r = testing::RunOnText(table, o);
    // A stopped study still succeeds as a whole; the stop shows in its groups, each of which is
    // not ok.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(elsewhere);
    // At least 3, since the callback may be asked again after it has said no.
    EXPECT_GE(asked, 3);
    for (const GroupResult& g : r.groups) {
      EXPECT_FALSE(g.ok);
      EXPECT_FALSE(g.job.progress);  // the jobs handed back hold no callback
    }
  }
}

}  // namespace
}  // namespace kelvora::study
