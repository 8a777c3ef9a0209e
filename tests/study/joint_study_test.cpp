// Studies with conditions: the joint fit against each condition's own fit, the same bits on
// every thread count, refused specifications, and the bootstrap p of a true null.
#include <cmath>
#include <sstream>

#include "study/output.h"
#include "study/summary.h"
#include "joint_support.h"

namespace kelvora::study::testing {
namespace {

std::string Json(const StudyResult& r) {
  std::ostringstream out;
  WriteJson(out, r);
  return out.str();
}

TEST(JointStudy, EveryParameterFreeGivesEachConditionsOwnFit) {
  const std::string table = TwoAfcTable(2, {"a", "b", "c"}, 0.7, 30, 11);
  Options separate = BlockOptions("#runs 0");
  separate.by = {"unit", "condition"};
  Options joint = separate;
  joint.by = {"unit"};
  joint.conditions = {"condition"};
  const StudyResult own = RunOnText(table, separate), together = RunOnText(table, joint);
  ASSERT_TRUE(own.ok) << own.error;
  ASSERT_TRUE(together.ok) << together.error;
  for (const char* column : {"unit", "condition", "param"})
    EXPECT_EQ(Texts(together.params, column), Texts(own.params, column)) << column;
  EXPECT_TRUE(SameBits(together.params.Find("est")->numbers, own.params.Find("est")->numbers));
  EXPECT_TRUE(
      SameBits(together.thresholds.Find("est")->numbers, own.thresholds.Find("est")->numbers));
  EXPECT_EQ(Texts(together.params, "joint")[0], "free");
}

// A condition whose data step from chance to all correct between x = 0 and 1: its fit (every
// parameter its own) ends on the steepness guard of its own levels, flagged on its beta's row
// and warned of, as a single job's would be; the other condition's is not.
TEST(JointStudy, AConditionOnTheSteepnessGuardIsFlagged) {
  std::string table = "unit,condition,x,k,n\n";
  const int smooth[] = {16, 19, 24, 29, 31}, step[] = {20, 20, 20, 40, 40};
  for (int i = 0; i < 5; i++) {
    table += "u,a," + std::to_string(i - 2) + "," + std::to_string(smooth[i]) + ",40\n";
    table += "u,b," + std::to_string(i - 2) + "," + std::to_string(step[i]) + ",40\n";
  }
  Options o = BlockOptions("#runs 0");
  o.by = {"unit"};
  o.conditions = {"condition"};
  const StudyResult r = RunOnText(table, o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Texts(r.params, "at_bound"),
            (std::vector<std::string>{"", "", "", "", "", "lower", "", ""}));
  const std::vector<std::string> warnings = Texts(r.fits, "warnings");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].find("steepness guard"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find(" is on the steepness guard 0.0108811: the likelihood keeps rising"),
            std::string::npos)
      << warnings[1];
}

// One condition, every parameter free: the joint bootstrap draws and refits as a single
// job's bootstrap does (the engine's own loop, limits and double bootstrap), so every number
// is the job's; the BCa and bootstrap-t limits, whose terms the joint fit computes its own way
// (the scores in theta and the inverse information), agree within rounding.
TEST(JointStudy, OneConditionWithEveryParameterFreeIsTheSingleJobsBootstrap) {
  const std::string table = TwoAfcTable(2, {"a"}, 0, 40, 15);
  Options separate = BlockOptions("");
  separate.prefs = "#shape logistic\n#runs 49\n#calibrate 9\n#random_seed 4\n#do_bootstrap_t true\n";
  separate.by = {"unit"};
  Options joint = separate;
  joint.conditions = {"condition"};
  const StudyResult own = RunOnText(table, separate), together = RunOnText(table, joint);
  ASSERT_TRUE(own.ok) << own.error;
  ASSERT_TRUE(together.ok) << together.error;
  ASSERT_FALSE(own.AnyGroupFailed() || together.AnyGroupFailed());
  const std::pair<const Table*, const Table*> tables[] = {{&own.params, &together.params},
                                                          {&own.thresholds, &together.thresholds},
                                                          {&own.slopes, &together.slopes},
                                                          {&own.fits, &together.fits}};
  for (const auto& [a, b] : tables)
    for (const Column& c : a->columns) {
      SCOPED_TRACE(c.name);
      const Column* d = b->Find(c.name);
      ASSERT_NE(d, nullptr);
      if (c.kind != Kind::kNumber) {
        EXPECT_EQ(d->texts, c.texts);
        EXPECT_EQ(d->booleans, c.booleans);
      } else if (c.name.rfind("lims_", 0) == 0 || c.name.rfind("tlims_", 0) == 0) {
        for (size_t i = 0; i < c.size(); i++)
          if (std::isnan(c.numbers[i])) EXPECT_TRUE(std::isnan(d->numbers[i])) << i;
          else EXPECT_NEAR(d->numbers[i], c.numbers[i], 1e-12 * std::fabs(c.numbers[i])) << i;
      } else {
        EXPECT_TRUE(SameBits(d->numbers, c.numbers));
      }
    }
  EXPECT_NE(own.params.Find("clims_0.023"), nullptr);
  EXPECT_NE(own.thresholds.Find("tlims_0.023"), nullptr);
  EXPECT_NE(together.coefficients.Find("tlims_0.977"), nullptr);
}

TEST(JointStudy, SameBitsOnEveryThreadCount) {
  const std::string table = TwoAfcTable(2, {"a", "b", "c"}, 0.5, 30, 12);
  Options options = BlockOptions("");
  // lambda free on its default range
  options.prefs = "#shape logistic\n#runs 60\n#random_seed 3\n#do_bootstrap_t true\n";
  options.by = {"unit"};
  options.conditions = {"condition"};
  options.model = "lambda=shared,beta=shared";
  options.compare = {"alpha=shared"};
  std::string first;
  for (const char* threads : {"#threads 1", "#threads 4"}) {
    Options o = options;
    o.prefs += threads;
    const StudyResult r = RunOnText(table, o);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_FALSE(r.AnyGroupFailed()) << r.groups[0].error;
    EXPECT_EQ(r.modelComparisons.rows(), 2u);
    if (first.empty()) first = Json(r);
    else EXPECT_EQ(Json(r), first);
  }
}

TEST(JointStudy, BadSpecificationsAreRefusedWithAMessage) {
  const std::string table = TwoAfcTable(1, {"a", "b", "c"}, 0.5, 10, 13);
  struct Case {
    std::string model, compare, prefs, message;
  } cases[] = {
      {"delta=free", "", "",
       "the model: unknown parameter \"delta\" in \"delta=free\": the parameters are alpha, beta, "
       "gamma and lambda"},
      {"alpha=[1 1 0 0; 0 0 1 1]", "", "",
       "the model matrix of alpha has 4 columns, but unit unit=u0 has 3 conditions (a, b, c): one "
       "column per condition"},
      {"alpha=[1 1 1; 2 2 2]", "", "",
       "the rows of the model matrix of alpha are linearly dependent: its coefficients cannot be "
       "told apart"},
      {"alpha~x", "", "",
       "t.csv: row 2, column \"x\": -1 differs from -2 in an earlier row of the same condition: a "
       "covariate of the model takes one value per condition"},
      {"alpha~missing", "", "", "t.csv: no column \"missing\" for the covariate of the model"},
      {"gamma=shared", "", "",
       "\"gamma=shared\": the job fixes gamma (by #fix_gamma or #n_intervals): a fixed parameter "
       "can only be fixed"},
      {"alpha=fixed", "", "",
       "\"alpha=fixed\" needs a value: the job fits alpha (alpha=fixed(0.01), alpha=fixed(A=0.01, "
       "B=0.02) by condition, or #fix_alpha)"},
      {"alpha=fixed(a=1,b=2)", "", "",
       "\"alpha=fixed(a=1,b=2)\" gives no value for the condition \"c\" of unit unit=u0"},
      {"alpha=shared", "beta=shared,alpha=free", "",
       "the compared model: the models do not nest: alpha is freer in "
       "\"alpha=free,beta=shared,gamma=fixed,lambda=fixed\", beta in "
       "\"alpha=shared,beta=free,gamma=fixed,lambda=fixed\""},
      {"alpha~contrast", "alpha=[1 1 0; 0 0 1]", "",
       "the compared model: the models do not nest: neither \"alpha=[1 1 0;0 0 1],beta=free,"
       "gamma=fixed,lambda=fixed\" nor \"alpha~contrast,beta=free,gamma=fixed,lambda=fixed\" "
       "allows every value of alpha that the other allows"},
      {"", "alpha=free", "",
       "the compared model: the models \"alpha=free,beta=free,gamma=fixed,lambda=fixed\" and "
       "\"alpha=free,beta=free,gamma=fixed,lambda=fixed\" are the same: there is nothing to "
       "compare"},
      {"", "", "#profile true",
       "#profile and #overdispersion cannot be used with conditions yet"},
      {"alpha=[1 1 1; 1 1 0; 0 1 1]\nbeta=[1 1 1; 1 1 0; 0 1 1]", "", "#posterior grid",
       "#posterior grid: a joint model of 6 free coefficients (6 shared by conditions, 0 of one "
       "condition alone) is too many for a grid of 9 points along each within 500000 nodes: "
       "fix or share parameters, or model them by fewer coefficients"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + " / " + c.compare);
    Options o = BlockOptions(c.prefs);
    o.by = {"unit"};
    o.conditions = {"condition"};
    o.model = c.model;
    if (!c.compare.empty()) o.compare = {c.compare};
    const StudyResult r = RunOnText(table, o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.message);
    EXPECT_TRUE(r.groups.empty());
  }
}

// A condition of one stimulus value has no threshold of its own, but shares one.
TEST(JointStudy, AConditionOfOneLevelSharesItsThresholdOrFailsItsUnit) {
  const std::string table =
      "unit,condition,x,k,n\nu,a,1,11,20\nu,a,2,15,20\nu,a,3,19,20\nu,b,2,14,20\n";
  Options o = BlockOptions("");
  o.by = {"unit"};
  o.conditions = {"condition"};
  o.model = "alpha=shared,beta=shared";
  StudyResult r = RunOnText(table, o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.AnyGroupFailed()) << r.groups[0].error;
  o.model = "beta=shared";
  r = RunOnText(table, o);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.groups.size(), 2u);
  EXPECT_EQ(r.groups[1].error,
            "the condition \"b\" has 1 stimulus level (x = 2): its own alpha needs at least 2 "
            "(share it, or fit it by a model over the conditions)");
}

// One unit of three 2AFC conditions p, q and r, five trials at each of six levels.
std::string FiveTrialTable(const std::string& unit, const int (&correct)[3][6]) {
  std::ostringstream table;
  table << "unit,condition,x,k,n\n";
  const double xs[] = {1, 1.5, 2, 3, 4, 6};
  for (int c = 0; c < 3; c++)
    for (int i = 0; i < 6; i++)
      table << unit << "," << "pqr"[c] << "," << xs[i] << "," << correct[c][i] << ",5\n";
  return table.str();
}

// The lapse rate shared by a unit's conditions, against alpha shared as well.
Options LapseSharedAgainstAlphaShared(const std::string& prefs) {
  Options o;
  o.x = "x";
  o.correct = "k";
  o.trials = "n";
  o.by = {"unit"};
  o.conditions = {"condition"};
  o.model = "lambda=shared";
  o.compare = {"alpha=shared"};
  o.prefs = "#n_intervals 2\n" + prefs;
  return o;
}

// Three conditions of five trials a block, whose bootstrap and comparison refits often end
// on a bound or the steepness guard: how many refits stopped short of the maximum is in the
// tables and the summary, in a job summary's words, and each model says whether its fit of
// the data converged.
TEST(JointStudy, RefitsThatStopShortAreCountedInTheTablesAndTheSummary) {
  const StudyResult r = RunOnText(
      FiveTrialTable("B", {{3, 3, 4, 5, 5, 5}, {2, 2, 5, 5, 5, 5}, {3, 3, 4, 3, 5, 5}}),
      LapseSharedAgainstAlphaShared("#runs 199\n#random_seed 5\n"));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.models.rows(), 3u);
  EXPECT_EQ(Texts(r.models, "converged"), (std::vector<std::string>{"true", "true", "true"}));
  EXPECT_EQ(Number(r.models, "runs", 0), 199);
  EXPECT_EQ(Number(r.models, "failed", 0), 0);
  const double unconverged = Number(r.models, "unconverged", 0);
  EXPECT_LT(unconverged, 199);
  for (const char* column : {"runs", "failed", "unconverged"})
    for (size_t row : {1u, 2u}) EXPECT_TRUE(std::isnan(Number(r.models, column, row))) << column;
  const double compared = Number(r.modelComparisons, "unconverged", 0);
  EXPECT_LT(compared, 199);
  EXPECT_GT(unconverged + compared, 0);  // the fixture shows what it is for
  EXPECT_EQ(Texts(r.fits, "converged"), (std::vector<std::string>{"true", "true", "true"}));

  const std::string summary = StudySummary(r);
  const std::string line = "  B: " + std::to_string(static_cast<int>(unconverged)) +
                           " of 199 refits did not converge: they stopped short of the maximum\n";
  EXPECT_EQ(summary.find(line) != std::string::npos, unconverged > 0) << summary;
  EXPECT_EQ(summary.find("refits failed"), std::string::npos) << summary;
}

// The third condition's own fit is a step at x = 5 (2 of 5 correct at x = 4, all at x = 6):
// with alpha shared, the average of the own thresholds puts that step below x = 4, where its
// data forbid it. The shared model then starts from the fit of all blocks together.
TEST(JointStudy, ASharedThresholdThatOneConditionsDataForbidStartsFromThePooledFit) {
  const StudyResult r = RunOnText(
      FiveTrialTable("A", {{3, 4, 3, 5, 5, 5}, {2, 3, 3, 4, 4, 5}, {2, 2, 3, 4, 2, 5}}),
      LapseSharedAgainstAlphaShared("#runs 0\n"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Texts(r.fits, "status"), (std::vector<std::string>{"ok", "ok", "ok"}));
  ASSERT_EQ(r.modelComparisons.rows(), 1u);
  EXPECT_GE(Number(r.modelComparisons, "tlr", 0), 0);
  EXPECT_EQ(Texts(r.models, "converged"), (std::vector<std::string>{"true", "true", "true"}));
}

// Under a true null (the thresholds equal), the bootstrap p of "alpha shared" against
// "alpha free" is uniform: its share at or below a level lies within Monte Carlo error of the
// level. With R = 39 runs p takes the values k / 40, so P(p <= 0.05) is 2 / 40 exactly.
TEST(JointStudy, BootstrapPUnderTheNullIsUniform) {
  const int experiments = 200;
  const std::string table = TwoAfcTable(experiments, {"a", "b"}, 0, 25, 14);
  Options o = BlockOptions("#runs 39\n#random_seed 5\n");
  o.by = {"unit"};
  o.conditions = {"condition"};
  o.model = "beta=shared";
  o.compare = {"alpha=shared"};
  const StudyResult r = RunOnText(table, o);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.modelComparisons.rows(), static_cast<size_t>(experiments));
  for (double level : {0.05, 0.5}) {
    SCOPED_TRACE(level);
    double below = 0, chisq = 0;
    for (size_t i = 0; i < r.modelComparisons.rows(); i++) {
      below += Number(r.modelComparisons, "p_boot", i) <= level;
      chisq += Number(r.modelComparisons, "p_chisq", i) <= level;
      ASSERT_EQ(Number(r.modelComparisons, "failed", i), 0);
    }
    const double error = 3 * std::sqrt(level * (1 - level) / experiments);
    EXPECT_NEAR(below / experiments, level, error);
    EXPECT_NEAR(chisq / experiments, level, error);
  }
}

}  // namespace
}  // namespace kelvora::study::testing
