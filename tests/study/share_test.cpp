// A study split into parts, run in any order on any number of threads and merged, against
// the same study run whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "study/output.h"
#include "study/share.h"
#include "study_support.h"

namespace kelvora::study {
namespace {

using testing::Slurp;

// Six groups of the trials file and, unless `sound`, one that cannot be fitted (a single
// level).
StudyInput Input(bool sound = false) {
  StudyInput input;
  input.source = "trials.csv";
  std::string error;
  // A function that returns a value cannot use ASSERT_TRUE, which returns nothing, so a parse
  // error is only recorded here. The extra rows are joined to the end of the file's text and
  // parsed together with it.
  EXPECT_TRUE(ParseDelimited(Slurp(testing::kData + "study_trials.csv") +
                                 (sound ? "" : "s4,A,2.5,1\ns4,A,2.5,0\ns4,A,2.5,1\n"),
                             ',', input.source, &input.table, &error))
      << error;
  return input;
}

// A prefs argument replaces the default as a whole, seed included. A test that leaves out the seed
// line therefore gets a drawn seed.
Options StudyOptions(const std::string& prefs = "#runs 19\n#random_seed 5") {
  Options o;
  o.x = "level";
  o.correct = "response";
  o.by = {"subject", "condition"};
  o.prefs = prefs;
  return o;
}

// Two results are compared through this text, so one string comparison covers whatever WriteJson
// puts out, down to the last digit.
std::string Json(const StudyResult& r) {
  std::ostringstream out;
  WriteJson(out, r);
  return out.str();
}

// Every piece of a split run, in a shuffled order, each part on its own number of threads.
std::vector<StudyPiece> RunParts(const StudySplit& split, unsigned seed) {
  std::vector<StudyPiece> pieces;
  for (size_t k = 0; k < split.chunks.size(); ++k) {
    StudyPiece piece;
    // Names count from 1, and sorting them as text restores the order of the chunks for up to
    // nine; "chunk 10" would come before "chunk 2".
    piece.source = "chunk " + std::to_string(k + 1);
    std::string error;
    // The thread counts go 1, 2, 3, 1 and so on, so the parts of one study are run under different
    // conditions and still have to fit together.
    EXPECT_TRUE(RunStudyChunk(split.chunks[k], 1 + k % 3, {}, &piece.bytes, &error)) << error;
    pieces.push_back(std::move(piece));
  }
  // The generator is seeded by the caller, so a failing order comes back when the test is run
  // again.
  std::shuffle(pieces.begin(), pieces.end(), std::mt19937(seed));
  return pieces;
}

// The whole study is run once for the suite and kept in a static pointer that the fixture owns.
// Tests must only read it, since a change would reach the tests after them.
class StudyShares : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    embedded::setConsoleSink(nullptr);
    embedded::setWarningSink(nullptr);
    whole_ = new StudyResult(RunStudy(Input(), StudyOptions()));
  }
  static void TearDownTestSuite() { delete whole_; }
  static StudyResult* whole_;
};
// The static member needs this definition outside the class. It stays null until the suite is set
// up.
StudyResult* StudyShares::whole_ = nullptr;

// A joint study: each subject's conditions fitted together, thresholds compared.
Options JointOptions() {
  // The subject alone forms the groups here, so the unit of work that a split hands out is a
  // subject with all its conditions.
  Options o = StudyOptions("#runs 9\n#random_seed 5");
  o.by = {"subject"};
  o.conditions = {"condition"};
  o.model = "lambda=shared,beta=shared";
  o.compare = {"alpha=shared"};
  return o;
}

// Groups ordered by levels of the subjects and, without levels of their own, the conditions
// by first appearance: a part that sees some groups only must still order them as the whole.
Options LevelOptions() {
  Options o = StudyOptions();
  // The lists stand in the order of the grouping columns. Naming s4 before s1 moves the group that
  // cannot be fitted away from its place at the end of the table.
  o.levels = {{"s3", "s4", "s1"}, {}};
  return o;
}

TEST_F(StudyShares, MergedPartsGiveTheWholeRunsBitsForEveryNumberOfParts) {
  ASSERT_TRUE(whole_->ok) << whole_->error;
  // These two checks make sure that the study compared below has both comparisons and a failed
  // group, so that the merge has to rebuild those as well.
  ASSERT_TRUE(whole_->hasComparisons);
  ASSERT_TRUE(whole_->AnyGroupFailed());
  const struct {
    const char* what;
    Options options;
    StudyInput input;
  } studies[] = {{"groups", StudyOptions(), Input()},
                 {"levels", LevelOptions(), Input()},
                 {"joint", JointOptions(), Input(true)}};
  for (const auto& study : studies) {
    // The run of the fixture has the same input and options as the first study and is used again
    // instead of being repeated.
    const StudyResult whole =
        std::string(study.what) == "groups" ? *whole_ : RunStudy(study.input, study.options);
    ASSERT_TRUE(whole.ok) << whole.error;
    const std::string expected = Json(whole);
    // One part, parts of unequal sizes, one unit each, and more parts than units.
    for (uint32_t parts : {1u, 3u, 7u, 10u}) {
      SCOPED_TRACE(std::string(study.what) + ", " + std::to_string(parts) + " parts");
      const StudySplit split = SplitStudy(study.input, study.options, parts);
      ASSERT_TRUE(split.ok) << split.error;
      // As many chunks come back as were asked for, even if some have nothing to do: seven groups
      // in ten parts leave at least three without a group, and these are run and merged like the
      // rest.
      ASSERT_EQ(split.chunks.size(), parts);
      // The number of parts also seeds the shuffle.
      const StudyResult merged = MergeStudy(RunParts(split, parts));
      ASSERT_TRUE(merged.ok) << merged.error;
      EXPECT_EQ(Json(merged), expected);
      ASSERT_EQ(merged.groups.size(), whole.groups.size());
      for (size_t g = 0; g < merged.groups.size(); ++g) {
        // Key, options and warnings are compared directly as well, so this check does not depend
        // on what the JSON includes.
        EXPECT_EQ(merged.groups[g].key, whole.groups[g].key);
        EXPECT_EQ(merged.groups[g].job.prefs, whole.groups[g].job.prefs);
        EXPECT_EQ(merged.groups[g].outcome.warnings, whole.groups[g].outcome.warnings);
      }
    }
  }
}

TEST_F(StudyShares, ASplitDrawsOneSeedForAllItsParts) {
  // No seed is given, so the split has to draw one and put it in every chunk; parts that each drew
  // their own could not add up to one study.
  const StudySplit split = SplitStudy(Input(), StudyOptions("#runs 0"), 2);
  ASSERT_TRUE(split.ok) << split.error;
  EXPECT_FALSE(split.seedGiven);
  const StudyResult merged = MergeStudy(RunParts(split, 1));
  ASSERT_TRUE(merged.ok) << merged.error;
  EXPECT_EQ(merged.studySeed, split.studySeed);
  // Giving the drawn seed as an option to a whole run must lead to the same text, so a split study
  // can be repeated from the seed it reports.
  EXPECT_EQ(Json(merged), Json(RunStudy(Input(), StudyOptions("#runs 0\n#random_seed " +
                                                                 std::to_string(split.studySeed)))));
}

TEST_F(StudyShares, AChunkThatCouldNotRunFailsItsGroupsAndNoOther) {
  const StudySplit split = SplitStudy(Input(), StudyOptions(), 3);
  std::vector<StudyPiece> pieces = RunParts(split, 0);
  // Undoes the shuffle, so that index 1 below is chunk 2.
  std::sort(pieces.begin(), pieces.end(),
            [](const StudyPiece& a, const StudyPiece& b) { return a.source < b.source; });
  // A piece with a reason in its third field carries the chunk itself, not a result. The merge can
  // thus tell which groups were lost and give each of them the reason as its error.
  pieces[1] = {"chunk 2", split.chunks[1], "its worker died twice"};
  const StudyResult merged = MergeStudy(pieces);
  ASSERT_TRUE(merged.ok) << merged.error;
  ASSERT_EQ(merged.groups.size(), 7u);
  for (size_t g = 0; g < 7; ++g) {
    const bool inChunk2 = g >= 2 && g < 4;  // groups 3 and 4 of 7 make part 2 of 3
    if (inChunk2) {
      EXPECT_FALSE(merged.groups[g].ok);
      EXPECT_EQ(merged.groups[g].error, "its worker died twice");
      // A failed group keeps its row in the fits, so the table can be indexed by group.
      EXPECT_EQ(testing::Texts(merged.fits, "status")[g], "its worker died twice");
    } else {
      // Compared with the whole run and not with true, because one group fails there too.
      EXPECT_EQ(merged.groups[g].ok, whole_->groups[g].ok) << g;
      EXPECT_EQ(merged.groups[g].outcome.results.size(), whole_->groups[g].outcome.results.size());
    }
  }
  // The two lost groups have four parameter rows each, so the merged table is 8 rows shorter.
  EXPECT_EQ(testing::Texts(merged.params, "subject").size() + 2 * 4,
            testing::Texts(whole_->params, "subject").size());
}

TEST_F(StudyShares, TheMergeRefusesPartsThatDoNotMakeOneStudy) {
  const StudySplit split = SplitStudy(Input(), StudyOptions(), 4);
  // Differs from the first split in the seed alone, which is enough to make its parts belong to
  // other work.
  const StudySplit other = SplitStudy(Input(), StudyOptions("#runs 19\n#random_seed 6"), 4);
  const StudySplit three = SplitStudy(Input(), StudyOptions(), 3);
  // Runs one chunk under a chosen source name. The messages below quote these names, so each part
  // gets a path of its own.
  auto run = [](const std::string& chunk, const std::string& source) {
    StudyPiece p{source, "", ""};
    std::string error;
    EXPECT_TRUE(RunStudyChunk(chunk, 1, {}, &p.bytes, &error)) << error;
    return p;
  };
  const StudyPiece a = run(split.chunks[0], "a/part-1-of-4.kelvora");
  const StudyPiece b = run(split.chunks[1], "b/part-2-of-4.kelvora");
  const StudyPiece c = run(split.chunks[2], "c/part-3-of-4.kelvora");
  const StudyPiece d = run(split.chunks[3], "d/part-4-of-4.kelvora");
  StudyPiece truncated = d;
  truncated.bytes.resize(d.bytes.size() - 9);
  // A chunk that was never run and gives no reason is refused, unlike the one with a reason in the
  // test above.
  StudyPiece chunk{"e/part-4-of-4.kelvora", split.chunks[3], ""};
  const struct {
    std::vector<StudyPiece> pieces;
    std::string error;
  } cases[] = {
      {{a, b, d}, "part 3 of 4 is missing"},
      {{a, d}, "parts 2, 3 of 4 are missing"},
      {{a, b, c, b, d}, "part 2 of 4 is given twice: b/part-2-of-4.kelvora and b/part-2-of-4.kelvora"},
      {{a, b, c, run(other.chunks[3], "x/part-4-of-4.kelvora")},
       "x/part-4-of-4.kelvora belongs to other work than a/part-1-of-4.kelvora (another table, "
       "other options or another seed)"},
      {{a, run(three.chunks[1], "y/part-2-of-3.kelvora")},
       "y/part-2-of-3.kelvora is part 2 of 3 but a/part-1-of-4.kelvora is one of 4 parts"},
      {{a, b, c, truncated},
       "d/part-4-of-4.kelvora is not a part of a kelvora study (or a damaged one)"},
      {{a, b, c, chunk}, "e/part-4-of-4.kelvora is not a part of a kelvora study (or a damaged one)"},
      {{}, "no part to merge"},
  };
  for (const auto& c : cases) {
    // The pieces are good ones except where a case spoils them, and the full message is compared,
    // so its wording and the part it blames are both fixed.
    const StudyResult r = MergeStudy(c.pieces);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
}

TEST_F(StudyShares, DamagedBytesAreRefusedWhereverTheyEnd) {
  const StudySplit split = SplitStudy(Input(), StudyOptions("#runs 2\n#random_seed 5"), 7);
  std::string share, error;
  ASSERT_TRUE(RunStudyChunk(split.chunks[6], 1, {}, &share, &error)) << error;
  // Every length of the chunk, and of the share a spread of them: never a crash, always
  // the same message.
  for (size_t n = 0; n < split.chunks[6].size(); ++n) {
    std::string ignored;
    // Starts with no bytes at all and stops one short of the full chunk, which would run.
    EXPECT_FALSE(RunStudyChunk(split.chunks[6].substr(0, n), 1, {}, &ignored, &error));
  }
  // The step grows with the length: every length up to 64 is tried, then every second one, and
  // around 640 every eleventh. This keeps the number of merges small for a long share.
  for (size_t n = 0; n < share.size(); n += 1 + n / 64) {
    const StudyResult r = MergeStudy({{"p", share.substr(0, n), ""}});
    EXPECT_EQ(r.error, "p is not a part of a kelvora study (or a damaged one)");
  }
}

TEST(StudySplitTest, APartRefusesARowWithTheNumberItHasInTheWholeTable) {
  // A covariate of the model that differs within subject s2's condition B, on row 9 of 9.
  StudyInput input;
  input.source = "t.csv";
  std::string error;
  ASSERT_TRUE(ParseDelimited("subject,condition,level,response\n"
                             "s1,A,1,0\ns1,B,2,1\ns1,A,3,1\ns1,B,1,0\n"
                             "s2,A,1,0\ns2,B,2,1\ns2,A,3,1\ns2,B,1,0\ns2,B,3,1\n",
                             ',', input.source, &input.table, &error))
      << error;
  const std::vector<double> covariate = {0, 1, 0, 1, 0, 1, 0, 1, 2};
  // The covariate is added after parsing, as a number column with one value for each of the nine
  // rows. It is 0 for condition A and 1 for B until the last row breaks the rule with 2.
  input.table.columns.push_back(Column::Numbers("cov", covariate));
  Options o = StudyOptions("#runs 0\n#random_seed 1");
  o.by = {"subject"};
  o.conditions = {"condition"};
  o.model = "alpha ~ cov";
  const std::string whole = RunStudy(input, o).error;
  EXPECT_NE(whole.find("row 9,"), std::string::npos) << whole;
  // Two subjects in two parts put s2 alone in the second chunk. Its bad row is the fifth there but
  // the ninth of the table, so the chunk has to know where its rows came from. The split itself
  // still succeeds; the refusal comes when the chunk is run.
  const StudySplit split = SplitStudy(input, o, 2);
  ASSERT_TRUE(split.ok) << split.error;
  std::string share;
  EXPECT_FALSE(RunStudyChunk(split.chunks[1], 1, {}, &share, &error));
  EXPECT_EQ(error, whole);
}

TEST(StudySplitTest, ARefusedTableIsTheSplitsError) {
  Options o = StudyOptions();
  o.by = {"nope"};
  const StudySplit split = SplitStudy(Input(), o, 2);
  EXPECT_FALSE(split.ok);
  // The user reads the same message whether or not the study was to be split, and no chunk is left
  // that could be run.
  EXPECT_EQ(split.error, RunStudy(Input(), o).error);
  EXPECT_TRUE(split.chunks.empty());
}

}  // namespace
}  // namespace kelvora::study
