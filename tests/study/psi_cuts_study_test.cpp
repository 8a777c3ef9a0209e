// Thresholds on psi in a study: tables and comparisons of their own, which with the asymptotes
// fixed repeat those of the cut on F at the same level; levels out of reach say so; a study
// without them runs the jobs and writes the tables it always did.
#include <gtest/gtest.h>

#include <cmath>

#include "study/comparisons.h"
#include "study/output.h"
#include "study/summary.h"
#include "study_support.h"

namespace kelvora::study {
namespace {

using testing::Number;
using testing::RunOnText;
using testing::SameBits;
using testing::Slurp;
using testing::Texts;

// The caller's lines are appended to the shape and the seed. The fixed seed lets a test that asks
// for bootstrap runs compare numbers exactly.
Options StudyOptions(const std::string& prefs) {
  Options o;
  o.x = "level";
  o.correct = "response";
  o.by = {"subject", "condition"};
  o.prefs = "#shape Weibull\n#random_seed 7\n" + prefs;
  return o;
}

// A missing column is recorded as a failure but does not end the test: the caller goes on with an
// empty vector.
std::vector<double> Numbers(const Table& t, const std::string& name) {
  const Column* c = t.Find(name);
  EXPECT_NE(c, nullptr) << name;
  return c == nullptr ? std::vector<double>{} : c->numbers;
}

// The rows of `t` whose column `name` holds `value`.
Table RowsWhere(const Table& t, const std::string& name, const std::string& value) {
  // Copying first and clearing the cells keeps the names and kinds of the columns, so that a
  // result without rows can still be searched by column.
  Table out = t;
  for (Column& c : out.columns) {
    c.numbers.clear();
    c.texts.clear();
    c.booleans.clear();
  }
  for (size_t row = 0; row < t.rows(); ++row) {
    // Cells are matched by their text, so a number column can be filtered too, as with "0.45" on
    // cut. The column must exist in the table.
    if (t.Find(name)->Text(row) != value) continue;
    for (size_t k = 0; k < t.columns.size(); ++k) {
      const Column& from = t.columns[k];
      // A column keeps its values in the vector of its kind. Filling just that one for each kept
      // row leaves all columns equally long.
      if (from.kind == Kind::kNumber) out.columns[k].numbers.push_back(from.numbers[row]);
      if (from.kind == Kind::kText) out.columns[k].texts.push_back(from.texts[row]);
      if (from.kind == Kind::kBoolean) out.columns[k].booleans.push_back(from.booleans[row]);
    }
  }
  return out;
}

// 2AFC with gamma 0.5 and lambda fixed at 0: 75% correct is F = 0.5, and dpsi/dx = dF/dx / 2.
TEST(PsiCutsStudy, WithFixedAsymptotesTheyRepeatTheCutOnF) {
  const std::string trials = Slurp(testing::kData + "study_trials.csv");
  // Both cuts are asked for in one run, so they are read off the same fits and refits and can be
  // compared without a tolerance.
  const StudyResult r = RunOnText(
      trials, StudyOptions("#runs 99\n#fix_lambda 0\n#cuts 0.5\n#psi_cuts 0.75\n"), "trials.csv");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.psiThresholds.rows(), r.groups.size());
  EXPECT_EQ(Numbers(r.psiThresholds, "psi_cut"), std::vector<double>(r.groups.size(), 0.75));
  for (const Column& c : r.thresholds.columns) {
    // The level itself is the one column without a namesake: it is called psi_cut in the other
    // table and holds 0.75 instead of 0.5.
    if (c.name == "cut") continue;
    SCOPED_TRACE(c.name);
    const Column* psi = r.psiThresholds.Find(c.name);
    ASSERT_NE(psi, nullptr);
    if (c.kind == Kind::kNumber) {
      EXPECT_TRUE(SameBits(psi->numbers, c.numbers));
    } else {
      EXPECT_EQ(psi->texts, c.texts);
    }
    const std::vector<double> slopes = Numbers(r.slopes, c.name);
    if (c.kind == Kind::kNumber && c.name.rfind("lims_", 0) == 0) {
      std::vector<double> half = slopes;
      // Halving a double only lowers its exponent, so a slope limit of 0.3 must become exactly the
      // double 0.15 and no rounding allowance is needed.
      for (double& v : half) v *= 0.5;
      EXPECT_TRUE(SameBits(Numbers(r.psiSlopes, c.name), half));
    }
  }
  // With guess rate 0.5 and lapse rate 0 psi runs from 0.5 to 1 in every refit, so none can miss
  // 0.75.
  EXPECT_EQ(Numbers(r.psiThresholds, "unreached"), std::vector<double>(r.groups.size(), 0));

  const Table all = AllComparisons(r);
  const Table onF = RowsWhere(all, "quantity", "threshold");
  const Table onPsi = RowsWhere(all, "quantity", "psi_threshold");
  // Without this the loop below would pass on two empty columns.
  ASSERT_GT(onF.rows(), 0u);
  // Values are compared by position, so both quantities must list their pairs of groups in the
  // same order.
  for (const char* column : {"difference", "quant_0.023", "quant_0.977", "p_two_sided"})
    EXPECT_TRUE(SameBits(Numbers(onPsi, column), Numbers(onF, column))) << column;
  EXPECT_EQ(Numbers(onPsi, "cut"), std::vector<double>(onPsi.rows(), 0.75));
  EXPECT_EQ(RowsWhere(all, "quantity", "psi_slope").rows(), onF.rows());

  std::vector<std::string> names = TableNames(r);
  EXPECT_EQ(names[3], "psi_thresholds");
  EXPECT_EQ(names[4], "psi_slopes");
  const std::string summary = StudySummary(r);
  // The leading line break makes each title start a line, and the text after it ties the title to
  // the head of its own table.
  for (const char* part :
       {"\nThresholds on psi: x at which psi, guess and lapse rates included, reaches the "
        "level; BCa limits 0.023 to 0.977\n  subject condition level estimate",
        "\nDifferences of the thresholds on psi (second minus first); percentile limits 0.023 "
        "to 0.977\n  first second level difference",
        "\nTables: params, thresholds, slopes, psi_thresholds, psi_slopes, fits, blocks, "
        "comparisons\n"})
    EXPECT_NE(summary.find(part), std::string::npos) << part << "\n" << summary;
}

TEST(PsiCutsStudy, LevelsOutOfReachHaveTheirReasons) {
  const std::string trials = Slurp(testing::kData + "study_trials.csv");
  // 0.45 lies below every group's guess rate 0.5; 0.99 above 1 - lambda of some fits and of
  // some refits.
  const StudyResult r =
      RunOnText(trials, StudyOptions("#runs 99\n#psi_cuts 0.45 0.99\n"), "trials.csv");
  ASSERT_TRUE(r.ok) << r.error;
  const std::vector<std::string> nan = Texts(r.psiThresholds, "nan");
  const std::vector<double> unreached = Numbers(r.psiThresholds, "unreached");
  size_t partly = 0;
  for (size_t row = 0; row < r.psiThresholds.rows(); ++row) {
    SCOPED_TRACE(row);
    const bool low = Number(r.psiThresholds, "psi_cut", row) == 0.45;
    const bool reached = !std::isnan(Number(r.psiThresholds, "est", row));
    if (low) {
      EXPECT_FALSE(reached);
      // All 99 runs are counted, since a refit cannot fall below the guess rate either.
      EXPECT_EQ(unreached[row], 99);  // no refit reaches it either
    }
    if (!reached) {
      // Only the start of the reason is compared, as more columns may follow the ones named here.
      EXPECT_EQ(nan[row].rfind("outside-psi-range: est, sd, quant_0.023", 0), 0u) << nan[row];
    } else {
      EXPECT_EQ(nan[row].find("outside-psi-range"), std::string::npos) << nan[row];
      // Counts rows whose own fit reaches 0.99 while some refits do not. For example, a fit with
      // lambda 0.005 tops out at 0.995 and reaches it, but a refit with lambda 0.02 stops at 0.98.
      // Such a row keeps its estimate and must not be marked as out of range.
      partly += unreached[row] > 0;
    }
  }
  // Makes sure that the data really hold this mixed case; otherwise the branch above would prove
  // little.
  EXPECT_GT(partly, 0u);
  // Differences at a level no group reaches are NaN, and say why.
  const Table onPsi = RowsWhere(AllComparisons(r), "quantity", "psi_threshold");
  const Table low = RowsWhere(onPsi, "cut", "0.45");
  ASSERT_GT(low.rows(), 0u);
  for (const std::string& text : Texts(low, "nan"))
    EXPECT_EQ(text, "outside-psi-range: difference, quant_0.023, quant_0.159, quant_0.841, "
                    "quant_0.977, p_two_sided");
  // The text runs on into the indented line below the title, so a title with nothing under it
  // would fail.
  EXPECT_NE(StudySummary(r).find("\nRuns whose refitted psi never reaches the level (left out "
                                 "of its limits)\n  s"),
            std::string::npos);
}

TEST(PsiCutsStudy, WithoutThemJobsAndTablesAreAsBefore) {
  const std::string trials = Slurp(testing::kData + "study_trials.csv");
  const StudyResult r = RunOnText(trials, StudyOptions("#runs 9\n"), "trials.csv");
  ASSERT_TRUE(r.ok) << r.error;
  // Looks at the options handed to each group's job, so that a study without these levels asks for
  // nothing new there.
  for (const GroupResult& g : r.groups)
    EXPECT_EQ(g.job.prefs.find("psi"), std::string::npos) << g.job.prefs;
  EXPECT_EQ(TableNames(r), (std::vector<std::string>{"params", "thresholds", "slopes", "fits",
                                                     "blocks", "comparisons"}));
  for (const std::string& q : Texts(AllComparisons(r), "quantity"))
    EXPECT_TRUE(q == "threshold" || q == "slope") << q;
  EXPECT_EQ(r.psiThresholds.rows(), 0u);
}

TEST(PsiCutsStudy, JointFitsRefuseThem) {
  // The level is one that the first test accepts, so the refusal comes from the conditions. The
  // condition column moves from the grouping to the conditions, which makes the fit a joint one.
  Options o = StudyOptions("#runs 9\n#psi_cuts 0.75\n");
  o.by = {"subject"};
  o.conditions = {"condition"};
  o.model = "lambda=shared";
  const StudyResult r =
      RunOnText(Slurp(testing::kData + "study_trials.csv"), o, "trials.csv");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("#psi_cuts cannot be used with conditions yet"), std::string::npos)
      << r.error;
}

}  // namespace
}  // namespace kelvora::study
