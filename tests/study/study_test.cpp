// The study runner: pooling trials into blocks, groups, seeds, failed groups and the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "study/comparisons.h"
#include "study/summary.h"
#include "study_support.h"

namespace kelvora::study {
namespace {

using testing::Number;
using testing::RunOnText;
using testing::Texts;

Options TrialOptions(std::string prefs = "#runs 0\n#random_seed 3") {
  Options o;
  o.x = "level";
  o.correct = "response";
  o.by = {"subject", "condition"};
  o.prefs = std::move(prefs);
  return o;
}

// Blocks of group column g: x, k correct of n trials.
Options BlockOptions(std::string prefs) {
  Options o;
  o.x = "x";
  o.correct = "k";
  o.trials = "n";
  o.by = {"g"};
  o.prefs = std::move(prefs);
  return o;
}

// Six levels of one group, trials interleaved with another group's, levels out of order.
const char kTwoGroups[] =
    "subject,condition,level,response\n"
    "s1,A,3,1\n"
    "s1,A,1,0\n"
    "s2,A,1,yes\n"
    "s1,A,3,0\n"
    "s1,A,2,true\n"
    "s1,A,1,1\n"
    "s1,A,4,1\n"
    "s1,A,5,1\n"
    "s1,A,6,1\n"
    "s1,A,6,1\n"
    "s2,A,2,no\n"
    "s2,A,3,correct\n"
    "s2,A,4,1\n"
    "s2,A,5,incorrect\n"
    "s2,A,6,1\n"
    "s1,A,1,0\n"
    "s2,A,2,0\n"
    "s2,A,3,0\n"
    "s2,A,5,1\n"
    "s2,A,6,1\n"
    "s2,A,1,0\n";

TEST(Study, TrialsArePooledIntoBlocksInOrderOfFirstAppearance) {
  const StudyResult r = RunOnText(kTwoGroups, TrialOptions());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.groups.size(), 2u);
  EXPECT_EQ(r.groups[0].key, (std::vector<std::string>{"s1", "A"}));
  EXPECT_EQ(r.groups[1].key, (std::vector<std::string>{"s2", "A"}));
  EXPECT_EQ(Texts(r.blocks, "subject"),
            (std::vector<std::string>{"s1", "s1", "s1", "s1", "s1", "s1", "s2", "s2", "s2", "s2",
                                      "s2", "s2"}));
  EXPECT_EQ(Texts(r.blocks, "x"),
            (std::vector<std::string>{"3", "1", "2", "4", "5", "6", "1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(Texts(r.blocks, "correct"),
            (std::vector<std::string>{"1", "1", "1", "1", "1", "2", "1", "0", "1", "1", "1", "2"}));
  EXPECT_EQ(Texts(r.blocks, "trials"),
            (std::vector<std::string>{"2", "3", "1", "1", "1", "2", "2", "2", "2", "1", "2", "2"}));
  EXPECT_EQ(Texts(r.fits, "blocks"), (std::vector<std::string>{"6", "6"}));
  EXPECT_EQ(Texts(r.fits, "trials"), (std::vector<std::string>{"10", "11"}));
  // The job the group ran holds the pooled blocks as x, correct, wrong.
  const jobs::JobInput& job = r.groups[0].job;
  ASSERT_EQ(job.rows, 6u);
  EXPECT_EQ(std::vector<double>(job.data.begin(), job.data.begin() + 6),
            (std::vector<double>{3, 1, 2, 4, 5, 6}));
  EXPECT_EQ(std::vector<double>(job.data.begin() + 12, job.data.end()),
            (std::vector<double>{1, 2, 0, 0, 0, 0}));
}

TEST(Study, BlockRowsArePooledAndWrongCountsGiveTheTrials) {
  const char table[] =
      "cond,x,k,n,w\n"
      "a,1,3,10,7\n"
      "a,2,6,10,4\n"
      "a,1,4,10,6\n"
      "a,3,9,10,1\n"
      "a,1.0,5,10,5\n"
      "a,4,10,10,0\n";
  Options o;
  o.x = "x";
  o.correct = "k";
  o.by = {"cond"};
  o.prefs = "#random_seed 1";
  for (const char* total : {"n", "w"}) {
    (std::string(total) == "n" ? o.trials : o.wrong) = total;
    (std::string(total) == "n" ? o.wrong : o.trials).clear();
    const StudyResult r = RunOnText(table, o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Texts(r.blocks, "x"), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(Texts(r.blocks, "correct"), (std::vector<std::string>{"12", "6", "9", "10"}));
    EXPECT_EQ(Texts(r.blocks, "trials"), (std::vector<std::string>{"30", "10", "10", "10"}));
  }
}

TEST(Study, FixtureTablesGiveTheirGroupsAndAFittedCurveThroughTheData) {
  Options trials = TrialOptions("#shape Weibull\n#runs 0\n#random_seed 11");
  const StudyResult t = RunOnText(testing::Slurp(testing::kData + "study_trials.csv"), trials);
  ASSERT_TRUE(t.ok) << t.error;
  EXPECT_EQ(t.groups.size(), 6u);
  EXPECT_EQ(t.blocks.rows(), 48u);
  EXPECT_EQ(Texts(t.fits, "trials"), std::vector<std::string>(6, "240"));
  EXPECT_EQ(Texts(t.fits, "shape"), std::vector<std::string>(6, "Weibull"));
  EXPECT_EQ(Texts(t.fits, "status"), std::vector<std::string>(6, "ok"));
  // Fitted psi against the observed proportions: close, and the gamma fixed by 2AFC is 0.5.
  double worst = 0;
  for (size_t i = 0; i < t.blocks.rows(); ++i) {
    const double p = Number(t.blocks, "correct", i) / Number(t.blocks, "trials", i);
    worst = std::max(worst, std::fabs(p - Number(t.blocks, "psi", i)));
  }
  EXPECT_LT(worst, 0.25);
  EXPECT_EQ(Texts(t.params, "fixed"),
            (std::vector<std::string>{"false", "false", "true",  "false", "false", "false",
                                      "true",  "false", "false", "false", "true",  "false",
                                      "false", "false", "true",  "false", "false", "false",
                                      "true",  "false", "false", "false", "true",  "false"}));
  EXPECT_EQ(Number(t.params, "est", 2), 0.5);

  Options blocks;
  blocks.x = "contrast";
  blocks.correct = "n_correct";
  blocks.trials = "n_trials";
  blocks.by = {"task", "size"};
  blocks.prefs = "#n_intervals 4\n#runs 0\n#random_seed 2";
  const StudyResult b = RunOnText(testing::Slurp(testing::kData + "study_blocks.csv"), blocks);
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(b.groups.size(), 8u);
  EXPECT_EQ(b.blocks.rows(), 48u);  // two sessions pooled into each block
  EXPECT_EQ(Texts(b.fits, "trials"), std::vector<std::string>(8, "240"));
  EXPECT_EQ(Number(b.params, "est", 2), 0.25);
  EXPECT_FALSE(b.hasComparisons) << "no runs, no comparisons";
}

TEST(Study, ThresholdsOfKnownFunctionsAreRecovered) {
  // Block counts that are the expected numbers of a logistic with alpha 2 and beta 0.5
  // (psi = 0.5 + 0.5 F, lapse fixed at 0): the fit must give those parameters back.
  std::string table = "g,x,k,n\n";
  for (int i = 0; i < 7; ++i) {
    const double x = 0.5 + 0.5 * i;
    const double psi = 0.5 + 0.5 / (1 + std::exp(-(x - 2) / 0.5));
    table += "a," + FormatNumber(x) + "," + FormatNumber(std::round(psi * 100000)) + ",100000\n";
  }
  Options o = BlockOptions("#fix_lambda 0\n#cuts 0.5\n#random_seed 1");
  const StudyResult r = RunOnText(table, o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NEAR(Number(r.params, "est", 0), 2.0, 1e-3);
  EXPECT_NEAR(Number(r.params, "est", 1), 0.5, 1e-3);
  EXPECT_EQ(Texts(r.params, "fixed"), (std::vector<std::string>{"false", "false", "true", "true"}));
  EXPECT_NEAR(Number(r.thresholds, "est", 0), 2.0, 1e-3);
  EXPECT_NEAR(Number(r.slopes, "est", 0), 0.5, 1e-3) << "dF/dx at F = 0.5 is 1 / (4 beta)";
}

TEST(Study, AGroupThatCannotBeFittedFailsAloneSayingWhy) {
  std::string table = std::string(kTwoGroups) + "s3,A,4.5,1\ns3,A,4.5,0\n";
  const StudyResult r = RunOnText(table, TrialOptions());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.groups.size(), 3u);
  EXPECT_TRUE(r.AnyGroupFailed());
  EXPECT_FALSE(r.groups[2].ok);
  EXPECT_EQ(r.groups[2].error, "1 stimulus level (x = 4.5); a fit needs at least 2");
  EXPECT_EQ(Texts(r.fits, "status")[2], r.groups[2].error);
  EXPECT_EQ(Texts(r.fits, "status")[0], "ok");
  EXPECT_TRUE(std::isnan(Number(r.fits, "D", 2)));
  EXPECT_EQ(Texts(r.params, "subject"),
            (std::vector<std::string>{"s1", "s1", "s1", "s1", "s2", "s2", "s2", "s2"}));
  EXPECT_EQ(r.blocks.rows(), 12u);
}

// In place of the step of the engine's fit that failed ("transformed regression failed"),
// what is wrong with the group's data; a failure the data do not explain keeps the engine's
// message.
TEST(Study, MessagesForGroupsThatCannotBeFitted) {
  const struct {
    const char* rows;
    const char* message;
  } cases[] = {
      {"g,1,1\ng,2,1\ng,2,1\ng,3,1\n",
       "every trial correct (4 trials); a fit needs at least one wrong answer"},
      {"g,1,0\ng,2,0\ng,3,0\n", "no trial correct (3 trials); a fit needs at least one correct answer"},
      {"g,7,1\ng,7,0\n", "1 stimulus level (x = 7); a fit needs at least 2"},
      {"g,1,1\ng,1,0\ng,2,1\ng,2,0\ng,3,1\ng,3,0\n",
       "the same proportion correct (0.5) at every level; a fit needs proportions that change "
       "with x"},
      {"g,1,1\ng,1,0\ng,2,1\ng,3,1\ng,3,0\n",
       "the proportion correct has no trend with x (the trials-weighted line through the "
       "proportions is flat); a fit needs proportions that rise or fall with x"},
  };
  for (const auto& c : cases) {
    Options o = TrialOptions("#runs 0\n#n_intervals 1");
    o.by = {"subject"};
    const StudyResult r = RunOnText(std::string("subject,level,response\n") + c.rows, o);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_FALSE(r.groups[0].ok) << c.rows;
    EXPECT_EQ(r.groups[0].error, c.message);
  }
  // Flat proportions the engine refuses for another reason keep the engine's message.
  Options weibull = TrialOptions("#runs 0\n#n_intervals 1\n#shape Weibull");
  weibull.by = {"subject"};
  const StudyResult below = RunOnText(
      "subject,level,response\ng,-1,1\ng,-1,0\ng,2,1\ng,2,0\n", weibull);
  ASSERT_TRUE(below.ok) << below.error;
  EXPECT_EQ(below.groups[0].error, "x = -1 is illegal for use with the Weibull fitting function");
  // Two levels the engine fits: the message stays its own (here none: the fit works).
  Options o = TrialOptions();
  o.by = {"subject"};
  const StudyResult fits = RunOnText("subject,level,response\ng,1,1\ng,1,0\ng,2,1\n", o);
  ASSERT_TRUE(fits.ok);
  EXPECT_TRUE(fits.groups[0].ok) << fits.groups[0].error;
}

// A yes/no observer who guesses "yes" in 12% of the trials at the lowest level: the default
// guess prior, flat on [0, 0.05], holds gamma at its upper bound (and the lapse rate's maximum
// lies on its lower bound 0: 99 of 100 at the top). The params table flags them, and the
// group's warnings name the bound and the option; a group fitted under a wider prior is not
// flagged on gamma. A second observer's data step from none to all between x = 3 and 4: the
// logistic's beta (a spread) ends on the steepness guard, its least value, and is flagged
// there too.
TEST(Study, EstimatesOnABoundOfTheirPriorAreFlagged) {
  std::string table = "g,x,k,n\n";
  const int right[] = {12, 14, 30, 62, 90, 99};
  for (int i = 0; i < 6; ++i) table += "a," + std::to_string(i + 1) + "," +
                                       std::to_string(right[i]) + ",100\n";
  std::string step = table;
  for (int i = 0; i < 6; ++i) step += "s," + std::to_string(i + 1) + "," + (i < 3 ? "0" : "100") + ",100\n";
  Options o = BlockOptions("#n_intervals 1\n#runs 0\n#random_seed 1");
  const StudyResult stepped = RunOnText(step, o);
  ASSERT_TRUE(stepped.ok) << stepped.error;
  ASSERT_TRUE(stepped.groups[1].ok) << stepped.groups[1].error;
  EXPECT_EQ(Texts(stepped.params, "at_bound"),
            (std::vector<std::string>{"", "", "upper", "lower", "", "lower", "lower", "lower"}));
  EXPECT_NE(Texts(stepped.fits, "warnings")[1].find(
                " is on the steepness guard 0.0108811: the likelihood keeps rising as F steepens"),
            std::string::npos)
      << Texts(stepped.fits, "warnings")[1];

  const StudyResult r = RunOnText(table, o);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(r.groups[0].ok) << r.groups[0].error;
  EXPECT_EQ(Texts(r.params, "at_bound"), (std::vector<std::string>{"", "", "upper", "lower"}));
  const std::string warnings = Texts(r.fits, "warnings")[0];
  EXPECT_EQ(warnings.rfind("gamma = 0.0", 0), 0u) << warnings;
  EXPECT_NE(warnings.find(" is on the upper bound 0.05 of its prior: #gamma_limits or "
                          "#gamma_prior widens it"),
            std::string::npos)
      << warnings;

  o.prefs += "\n#gamma_limits 0 0.3";
  const StudyResult wide = RunOnText(table, o);
  ASSERT_TRUE(wide.ok) << wide.error;
  EXPECT_EQ(Texts(wide.params, "at_bound")[2], "");
  EXPECT_EQ(Texts(wide.fits, "warnings")[0].find("gamma"), std::string::npos);
}

// Every NaN of the tables has its reason in the row's `nan` column. With 39 runs the
// percentile rule reads levels 1/40 to 39/40 only: 0.023 and 0.977 are beyond it.
TEST(Study, EveryNaNOfTheTablesHasItsReason) {
  const StudyResult r = RunOnText(kTwoGroups, TrialOptions("#runs 39\n#random_seed 4"));
  ASSERT_TRUE(r.ok) << r.error;
  const Table comparisons = AllComparisons(r);
  for (const Table* t : {&r.params, &r.thresholds, &r.slopes, &comparisons})
    for (size_t row = 0; row < t->rows(); ++row) {
      std::string expected;
      for (const Column& c : t->columns)
        if (c.kind == Kind::kNumber && std::isnan(c.numbers[row]) &&
            c.name.rfind("quant_", 0) == 0)
          expected += (expected.empty() ? "beyond-runs: " : ", ") + c.name;
      const std::string nan = Texts(*t, "nan")[row];
      EXPECT_EQ(nan.rfind(expected, 0), 0u) << nan;
      EXPECT_NE(expected, "");
      for (const Column& c : t->columns) {
        if (c.kind == Kind::kNumber && std::isnan(c.numbers[row])) {
          EXPECT_NE(nan.find(c.name), std::string::npos) << c.name << " in row " << row;
        }
      }
    }
  const StudyResult none = RunOnText(kTwoGroups, TrialOptions());
  EXPECT_EQ(Texts(none.fits, "nan")[0], "no-runs: D_cpe, r_pd_cpe, r_kd_cpe");
  EXPECT_EQ(Texts(none.params, "nan")[0],
            "no-runs: sd, quant_0.023, quant_0.159, quant_0.841, quant_0.977, lims_0.023, "
            "lims_0.159, lims_0.841, lims_0.977");
}

// The summary's sections: groups with their counts and seeds in full, thresholds with their
// outermost limits, differences with the reasons of their NaN limits, warnings, failures and
// NaN reasons, each from the tables.
TEST(Study, TheSummaryShowsGroupsThresholdsDifferencesAndWhatWentWrong) {
  const std::string table = std::string(kTwoGroups) + "s3,A,4.5,1\ns3,A,4.5,0\n";
  const StudyResult r = RunOnText(table, TrialOptions("#runs 19\n#random_seed 4\n#cuts 0.5"));
  ASSERT_TRUE(r.ok) << r.error;
  const std::string text = StudySummary(r);
  const std::string seed = Texts(r.fits, "seed")[0];
  const std::string expected_start =
      "kelvora study: 3 groups by subject, condition, 2 fitted; study seed 4\n\nGroups\n"
      "  subject condition blocks trials " + std::string(seed.size() - 4, ' ') + "seed status\n"
      "  s1      A              6     10 " + seed + " ok\n";
  EXPECT_EQ(text.rfind(expected_start, 0), 0u) << text;
  for (const std::string& part :
       {std::string("  s3      A              1      2 "),
        std::string("\nThresholds: x at which F reaches the cut; BCa limits 0.023 to 0.977\n"),
        std::string("\nDifferences of the thresholds (second minus first); percentile limits "
                    "0.023 to 0.977\n  first second cut difference"),
        std::string("\n  s1/A  s2/A   0.5 "),
        std::string("\n  NaN in 1 row: beyond-runs: quant_0.023, quant_0.977\n"),
        std::string("\nNot fitted\n  s3/A: 1 stimulus level (x = 4.5); a fit needs at least 2\n"),
        std::string("\nNaN limits of the thresholds\n  s1/A cut 0.5: beyond-runs: quant_0.023"),
        std::string("\nTables: params, thresholds, slopes, fits, blocks, comparisons\n")})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

// Levels of a categorical column order the groups; a column without levels ranks its values
// by first appearance. Seeds go with the keys, whatever the order.
TEST(Study, GroupsFollowTheLevelsOfCategoricalColumns) {
  const StudyResult first = RunOnText(kTwoGroups, TrialOptions("#runs 9\n#random_seed 4"));
  Options o = TrialOptions("#runs 9\n#random_seed 4");
  o.levels = {{"s2", "s1"}, {}};
  const StudyResult r = RunOnText(kTwoGroups, o);
  ASSERT_TRUE(first.ok && r.ok) << r.error;
  EXPECT_EQ(Texts(first.fits, "subject"), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(Texts(r.fits, "subject"), (std::vector<std::string>{"s2", "s1"}));
  EXPECT_EQ(Texts(r.fits, "seed"), (std::vector<std::string>{Texts(first.fits, "seed")[1],
                                                              Texts(first.fits, "seed")[0]}));
  const Table c = AllComparisons(r);
  ASSERT_GT(c.rows(), 0u);
  EXPECT_EQ(Texts(c, "subject_1")[0], "s2");
  EXPECT_EQ(Number(c, "difference", 0), -Number(AllComparisons(first), "difference", 0));
  o.levels = {{"s2"}};
  EXPECT_EQ(RunOnText(kTwoGroups, o).error,
            "levels are given for 1 columns, but there are 2 grouping columns");
}

TEST(Study, WithoutGroupingColumnsTheWholeTableIsOneGroup) {
  Options o = TrialOptions();
  o.by.clear();
  const StudyResult r = RunOnText(kTwoGroups, o);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.groups.size(), 1u);
  EXPECT_EQ(Texts(r.fits, "trials"), (std::vector<std::string>{"21"}));
  EXPECT_EQ(r.params.columns[0].name, "param");
}

TEST(Study, AnInMemoryTableOfNumbersAndBooleansGivesTheSameResultsAsItsText) {
  const Options o = TrialOptions("#runs 20\n#random_seed 9");
  const StudyResult fromText = RunOnText(kTwoGroups, o);
  StudyInput input;
  input.source = "data frame";
  Table parsed;
  std::string error;
  ASSERT_TRUE(ParseDelimited(kTwoGroups, ',', "t", &parsed, &error));
  input.table.columns.push_back(*parsed.Find("subject"));
  input.table.columns.push_back(*parsed.Find("condition"));
  Column level = Column::Numbers("level");
  Column response = Column::Booleans("response");
  for (const std::string& v : parsed.Find("level")->texts) level.numbers.push_back(std::stod(v));
  for (const std::string& v : parsed.Find("response")->texts)
    response.booleans.push_back(v == "1" || v == "yes" || v == "true" || v == "correct");
  input.table.columns.push_back(level);
  input.table.columns.push_back(response);
  const StudyResult fromMemory = RunStudy(input, o);
  ASSERT_TRUE(fromMemory.ok) << fromMemory.error;
  for (const char* column : {"est", "sd", "quant_0.023", "lims_0.977"})
    EXPECT_EQ(Texts(fromMemory.thresholds, column), Texts(fromText.thresholds, column));
}

TEST(Study, CalibratedLimitsAreColumnsOfTheirOwnAndChangeNoOther) {
  const StudyResult plain = RunOnText(kTwoGroups, TrialOptions("#runs 30\n#random_seed 4"));
  const StudyResult calibrated =
      RunOnText(kTwoGroups, TrialOptions("#runs 30\n#random_seed 4\n#calibrate 9"));
  ASSERT_TRUE(plain.ok && calibrated.ok) << plain.error << calibrated.error;
  for (const Table* t : {&plain.thresholds, &plain.slopes, &plain.params})
    EXPECT_EQ(t->Find("clims_0.159"), nullptr);
  for (const Table* t : {&calibrated.thresholds, &calibrated.slopes, &calibrated.params})
    for (const char* level : {"0.023", "0.159", "0.841", "0.977"})
      EXPECT_NE(t->Find(std::string("clims_") + level), nullptr) << level;
  // The reasons of NaN limits gain those of the calibrated limits, after the others.
  for (const Column& c : plain.thresholds.columns) {
    if (c.name != "nan") {
      EXPECT_EQ(Texts(calibrated.thresholds, c.name), Texts(plain.thresholds, c.name)) << c.name;
    }
  }
  for (size_t row = 0; row < plain.thresholds.rows(); ++row) {
    const std::string before = Texts(plain.thresholds, "nan")[row];
    EXPECT_EQ(Texts(calibrated.thresholds, "nan")[row].rfind(before, 0), 0u) << before;
  }
}

// Each group's grid posterior: columns of their own, each group's the same as its job alone.
TEST(Study, GridPosteriorsAreColumnsOfTheirOwn) {
  const StudyResult plain = RunOnText(kTwoGroups, TrialOptions("#runs 0"));
  const StudyResult post = RunOnText(kTwoGroups, TrialOptions("#runs 0\n#posterior grid"));
  ASSERT_TRUE(plain.ok && post.ok) << plain.error << post.error;
  EXPECT_EQ(plain.params.Find("post_mean"), nullptr);
  for (const Table* t : {&post.thresholds, &post.slopes, &post.params})
    for (const char* name : {"post_mean", "post_median", "post_mode", "post_0.023", "post_0.977"})
      EXPECT_NE(t->Find(name), nullptr) << name;
  for (const Column& c : plain.params.columns)
    EXPECT_EQ(Texts(post.params, c.name), Texts(plain.params, c.name)) << c.name;
  // The limits bracket the median, which lies near the estimate, in every row.
  const Column* est = post.thresholds.Find("est");
  const Column* lo = post.thresholds.Find("post_0.023");
  const Column* median = post.thresholds.Find("post_median");
  const Column* hi = post.thresholds.Find("post_0.977");
  for (size_t row = 0; row < post.thresholds.rows(); ++row) {
    EXPECT_LT(lo->numbers[row], median->numbers[row]);
    EXPECT_LT(median->numbers[row], hi->numbers[row]);
    EXPECT_GT(est->numbers[row], lo->numbers[row]);
    EXPECT_LT(est->numbers[row], hi->numbers[row]);
  }
}

TEST(Study, GroupSeedsDependOnlyOnTheStudySeedAndTheGroupsKey) {
  // Values of an independent implementation (Python) of FNV-1a 64, SplitMix64, top 31 bits.
  EXPECT_EQ(GroupSeed(7, {}), 1031204571);
  EXPECT_EQ(GroupSeed(7, {"s1", "A"}), 365406538);
  EXPECT_NE(GroupSeed(7, {"s1A"}), GroupSeed(7, {"s1", "A"}));

  // Adding a group, and reordering the table, leaves every other group's results unchanged.
  const Options o = TrialOptions("#runs 30\n#random_seed 4");
  const StudyResult before = RunOnText(kTwoGroups, o);
  std::string more = "subject,condition,level,response\ns0,A,1,1\ns0,A,2,1\ns0,A,3,0\n";
  const std::string body = std::string(kTwoGroups).substr(more.find('\n') + 1);
  more += body;
  const StudyResult after = RunOnText(more, o);
  ASSERT_TRUE(before.ok && after.ok);
  ASSERT_EQ(after.groups.size(), 3u);
  for (size_t g = 0; g < 2; ++g) {
    EXPECT_EQ(before.groups[g].seed, after.groups[g + 1].seed);
    EXPECT_EQ(before.groups[g].outcome.results.size(), after.groups[g + 1].outcome.results.size());
    for (size_t k = 0; k < before.groups[g].outcome.results.size(); ++k)
      EXPECT_TRUE(testing::SameBits(before.groups[g].outcome.results[k].data,
                                    after.groups[g + 1].outcome.results[k].data))
          << before.groups[g].outcome.results[k].name;
  }
  EXPECT_EQ(Texts(after.fits, "seed")[1], std::to_string(GroupSeed(4, {"s1", "A"})));
}

TEST(Study, WithoutASeedOneFreshSeedServesTheWholeStudy) {
  const StudyResult a = RunOnText(kTwoGroups, TrialOptions("#runs 0"));
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_FALSE(a.seedGiven);
  EXPECT_EQ(a.groups[1].seed, GroupSeed(a.studySeed, {"s2", "A"}));
  const StudyResult again =
      RunOnText(kTwoGroups, TrialOptions("#runs 0\n#random_seed " + std::to_string(a.studySeed)));
  EXPECT_EQ(Texts(again.fits, "seed"), Texts(a.fits, "seed"));
}

}  // namespace
}  // namespace kelvora::study

namespace kelvora::study {
namespace {

TEST(CompareRuns, PercentilesAndTwoSidedShareOfTheRunByRunDifferences) {
  const double nan = std::nan("");
  struct Case {
    std::vector<double> first, second;
    double p, q50;
  } cases[] = {
      // Differences 1, 2, 3, -1 (and a failed run, left out): one of four below 0, so
      // 2 (1 + 1) / (1 + 4).
      {{0, 0, 0, 0, nan}, {1, 2, 3, -1, 5}, 0.8, 1.5},
      // All differences 0: no evidence either way.
      {{1, 2, 3}, {1, 2, 3}, 1.0, 0},
      // All above 0: the smallest p three runs can give, 2 / (1 + 3).
      {{0, 0, 0}, {1, 2, 3}, 0.5, 2},
      {std::vector<double>(999, 0.0), std::vector<double>(999, 1.0), 0.002, 1},
  };
  for (const Case& c : cases) {
    const Difference d = CompareRuns(c.first, c.second, {0.5});
    EXPECT_DOUBLE_EQ(d.pTwoSided, c.p);
    EXPECT_DOUBLE_EQ(d.quant[0], c.q50);
  }
  EXPECT_TRUE(std::isnan(CompareRuns({nan}, {1}, {0.5}).pTwoSided));
}

}  // namespace
}  // namespace kelvora::study

namespace kelvora::study {
namespace {

TEST(TidyJob, OneJobsTablesAreTheStudysTablesOfThatGroup) {
  const StudyResult study = RunOnText(
      kTwoGroups, TrialOptions("#runs 25\n#cuts 0.25 0.75\n#conf 0.05 0.95\n#random_seed 6"));
  ASSERT_TRUE(study.ok) << study.error;
  // The second group's data and options, run as a job of its own.
  const GroupResult& group = study.groups[1];
  jobs::JobInput job;
  job.prefs = AddTidyWriteKeys(
      "#runs 25\n#cuts 0.25 0.75\n#conf 0.05 0.95\n#matrix_format XRW\n"
      "#random_seed " +
      std::to_string(group.seed));
  job.data = group.job.data;
  job.rows = group.job.rows;
  const jobs::JobOutcome outcome = jobs::RunJob(job);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  JobTables tables;
  std::string error;
  ASSERT_TRUE(TidyJob(job, outcome, &tables, &error)) << error;

  ASSERT_EQ(tables.thresholds.columns.size() + 2, study.thresholds.columns.size());
  EXPECT_EQ(tables.thresholds.columns[0].name, "cut");
  EXPECT_EQ(tables.thresholds.columns[3].name, "quant_0.05");
  EXPECT_EQ(tables.thresholds.columns[6].name, "lims_0.95");
  EXPECT_EQ(Texts(tables.thresholds, "cut"), (std::vector<std::string>{"0.25", "0.75"}));
  for (const Table* t : {&tables.params, &tables.thresholds, &tables.slopes}) {
    const Table& whole = t == &tables.params       ? study.params
                         : t == &tables.thresholds ? study.thresholds
                                                   : study.slopes;
    const size_t rows = t->rows();
    for (const Column& c : t->columns) {
      const std::vector<std::string> all = Texts(whole, c.name);
      EXPECT_EQ(std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(rows), all.end()),
                Texts(*t, c.name))
          << c.name;
    }
  }
  // Without the write keys the job has no bundles: every value is NaN, nothing fails.
  jobs::JobInput bare = job;
  bare.prefs = "#runs 5";
  const jobs::JobOutcome plain = jobs::RunJob(bare);
  ASSERT_TRUE(TidyJob(bare, plain, &tables, &error)) << error;
  EXPECT_TRUE(std::isnan(Number(tables.thresholds, "est", 0)));
}

}  // namespace
}  // namespace kelvora::study
