// The readable summary: its tables hold the engine's results at the right cut and level, the
// write keys it adds never disturb what a job writes itself, and every design reads sensibly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/embedded/embedded.h"
#include "jobs/run_job.h"
#include "jobs/summary.h"

namespace kelvora::jobs {
namespace {

// The self test's 2AFC data with a short bootstrap.
const char kJob[] =
    "#shape Weibull\n#n_intervals 2\n#runs 199\n#random_seed 5\n#verbose false\n"
    "#data\n1.0 20 20\n1.6 23 17\n1.8 35 25\n2.5 40 20\n3.0 49 11\n3.5 52 8\n4.0 40 0\n"
    "6.0 40 0\n";

// The extra text goes after the whole job, so its keys are read later than those of kJob: with
// "#runs 0" appended the summary reports no simulations although kJob asks for 199. The data
// travel in the text itself, under #data, not in the input's numeric fields.
JobInput Input(const std::string& extra = "") {
  JobInput input;
  input.prefs = kJob + extra;
  return input;
}

// The reference points into the outcome's own results, so the outcome has to outlive it; the tests
// keep it in a local variable. A missing name is recorded as a failure without stopping the test,
// and an empty array stands in for the result.
const NamedArray& Result(const JobOutcome& o, const std::string& name) {
  for (const NamedArray& r : o.results)
    if (r.name == name) return r;
  ADD_FAILURE() << "no result " << name;
  static const NamedArray kNone;
  return kNone;
}

// Results are column-major with zero-based indices: with 4 rows, row 2 of column 1 is element 2 +
// 1 * 4 = 6. The checked access throws on an index past the end instead of reading stray memory.
double At(const NamedArray& a, size_t i, size_t j) { return a.data.at(i + j * a.rows); }

// Tables are compared as text, so a number must be rounded here exactly as the summary prints it:
// five significant digits, 0.0234567 giving 0.023457. NaN is spelled out first because printf's
// own spelling of it varies in case and sign.
std::string Five(double v) {
  if (std::isnan(v)) return "NaN";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.5g", v);
  return buffer;
}

// Splitting on white space keeps the comparisons free of column widths and padding; a heading of
// two words counts as two.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The lines of the section whose title line begins with `title`, up to the blank line.
std::vector<std::string> Section(const std::string& text, const std::string& title) {
  // The first line that starts with the title opens the section and is itself left out.
  // "Thresholds" is also the start of "Thresholds on psi", so with both present the earlier one is
  // returned. A title that is not found gives an empty list, which the callers' size checks catch.
  std::istringstream in(text);
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!inside) {
      inside = line.rfind(title, 0) == 0;
      continue;
    }
    if (line.empty()) break;
    lines.push_back(line);
  }
  return lines;
}

// The rows of a section's table: its lines but those that say why a limit is NaN.
std::vector<std::string> TableRows(const std::string& text, const std::string& title) {
  std::vector<std::string> rows;
  // The prefix is matched at the start of a line, so a table row that merely holds NaN among its
  // numbers is kept and the row counts still hold.
  for (const std::string& line : Section(text, title))
    if (line.rfind("  NaN ", 0) != 0) rows.push_back(line);
  return rows;
}

// The request stays beside the outcome because it holds the names under which the summary finds
// its results, and DropSummaryResults needs it again.
struct Summarised {
  SummaryRequest request;
  JobOutcome outcome;
  std::string text;
};

// The input is taken by value since AddSummaryKeys writes into it. The keys have to be added
// before the job runs, or the results that SummaryText looks up would not be there.
Summarised Summarise(JobInput input) {
  Summarised s;
  s.request = AddSummaryKeys(&input);
  s.outcome = RunJob(input);
  s.text = SummaryText(s.outcome, s.request);
  return s;
}

class SummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    embedded::setConsoleSink(nullptr);
    embedded::setWarningSink(nullptr);
  }
  // Sinks stay installed beyond a single test. Restoring them here also lets go of the lambdas in
  // the last test, which hold references to that test's local variables.
  void TearDown() override { embedded::useTerminalSinks(); }
};

// The same job runs twice, once through the summary and once with write keys of known names. Both
// use random seed 5, so their refits agree and the printed numbers can be compared digit for
// digit.
TEST_F(SummaryTest, TablesHoldEveryCutAndLevelAsTheEngineComputedThem) {
  const Summarised s = Summarise(Input());
  ASSERT_TRUE(s.outcome.ok) << s.outcome.error;
  const JobOutcome plain = RunJob(
      Input("#write_th th\n#write_sl sl\n#write_st st\n#write_unconverged_refits kelvora_unconverged\n"));
  ASSERT_TRUE(plain.ok) << plain.error;

  // Parameters: the estimate and the s.d. of the refits, computed here from `sim`.
  const NamedArray& est = Result(plain, "est");
  const NamedArray& sim = Result(plain, "sim");
  const std::vector<std::string> params = Section(s.text, "Parameters");
  // The four parameters, then lambda's flag: the fit puts it on the lower bound of its prior;
  // then whether the fit converged, and how many refits did not.
  const int unconverged = static_cast<int>(At(Result(plain, "kelvora_unconverged"), 0, 0));
  ASSERT_EQ(params.size(), unconverged > 0 ? 7u : 6u) << s.text;
  EXPECT_EQ(params[5], "  converged: the fit reached the maximum of the posterior");
  if (unconverged > 0) {
    EXPECT_EQ(params[6], "  " + std::to_string(unconverged) +
                             " of 199 refits did not converge: they stopped short of the maximum");
  }
  EXPECT_EQ(params[4].rfind("  lambda = ", 0), 0u) << params[4];
  // From " is on" to its end the line is compared whole, so a changed bound or an added remark
  // fails too.
  EXPECT_EQ(params[4].substr(params[4].find(" is on")),
            " is on the lower bound 0 of its prior, the least a rate can be");
  // Split into words the flag line reads "lambda", "=", value, hence index 2. It is held to 1e-11,
  // far closer than the five digits of the table.
  EXPECT_NEAR(std::stod(Words(params[4])[2]), At(est, 0, 3), 1e-11);
  for (size_t p = 0; p < 4; ++p) {
    const std::vector<std::string> w = Words(params[p]);
    ASSERT_EQ(w.size(), 3u) << params[p];
    EXPECT_EQ(w[1], Five(At(est, 0, p)));
    // Column 2 is gamma, which a two-interval design fixes at 0.5. Its row shows the word "fixed"
    // where the others show a standard deviation.
    if (p == 2) {
      EXPECT_EQ(w[2], "fixed");
      continue;
    }
    // The sample standard deviation takes two passes, since the squares need the finished mean.
    // The divisor is one less than the number of refits, 198 for 199 runs; dividing by 199 would
    // change the printed digits.
    double mean = 0, squares = 0;
    for (size_t i = 0; i < sim.rows; ++i) mean += At(sim, i, p) / sim.rows;
    for (size_t i = 0; i < sim.rows; ++i) squares += std::pow(At(sim, i, p) - mean, 2);
    EXPECT_EQ(w[2], Five(std::sqrt(squares / (sim.rows - 1)))) << params[p];
  }

  // Thresholds and slopes: one line of percentile limits and one of BCa limits per cut, the
  // levels in the header in the order of the rows of quant and lims.
  for (const char* bundle : {"th", "sl"}) {
    SCOPED_TRACE(bundle);
    const std::vector<std::string> rows =
        TableRows(s.text, bundle == std::string("th") ? "Thresholds" : "Slopes");
    // One header and two lines for each of three cuts make seven rows.
    ASSERT_EQ(rows.size(), 7u) << s.text;
    EXPECT_EQ(Words(rows[0]), (std::vector<std::string>{"cut", "estimate", "boot", "s.d.",
                                                         "limits", "at", "0.023", "0.159",
                                                         "0.841", "0.977"}));
    const NamedArray& e = Result(plain, bundle + std::string(".est"));
    const NamedArray& quant = Result(plain, bundle + std::string(".quant"));
    const NamedArray& lims = Result(plain, bundle + std::string(".lims"));
    // The job sets no #cuts, so these are the engine's default cuts, in the order of the columns
    // of est, quant and lims.
    const double cuts[] = {0.2, 0.5, 0.8};
    for (size_t c = 0; c < 3; ++c) {
      // Each cut takes two lines after the header: cut 0.8, with c = 2, has its percentile limits
      // in row 5 and its BCa limits in row 6.
      const std::vector<std::string> p = Words(rows[1 + 2 * c]);
      const std::vector<std::string> b = Words(rows[2 + 2 * c]);
      ASSERT_EQ(p.size(), 8u) << rows[1 + 2 * c];
      ASSERT_EQ(b.size(), 5u) << rows[2 + 2 * c];
      EXPECT_EQ(p[0], Five(cuts[c]));
      EXPECT_EQ(p[1], Five(At(e, 0, c)));
      EXPECT_EQ(p[3], "percentile");
      EXPECT_EQ(b[0], "BCa");
      // Cut, estimate, s.d. and the word "percentile" come before the limits in the first line, so
      // they start at word 4; the second line has just the label "BCa" before them, so they start
      // at word 1.
      for (size_t l = 0; l < 4; ++l) {
        EXPECT_EQ(p[4 + l], Five(At(quant, l, c))) << "cut " << c << " level " << l;
        EXPECT_EQ(b[1 + l], Five(At(lims, l, c))) << "cut " << c << " level " << l;
      }
    }
  }

  // Goodness of fit: D, r_pd, r_kd with their cumulative probabilities.
  const std::vector<std::string> fit = Section(s.text, "Goodness of fit");
  ASSERT_EQ(fit.size(), 5u) << s.text;
  const NamedArray& stats = Result(plain, "stats");
  const NamedArray& cpe = Result(plain, "st.cpe");
  for (size_t k = 0; k < 3; ++k) {
    const std::vector<std::string> w = Words(fit[1 + k]);
    // The statistic and its cumulative probability are counted from the end of the line, so the
    // number of words in the row's label does not matter.
    EXPECT_EQ(w[w.size() - 2], Five(At(stats, 0, k)));
    EXPECT_EQ(w.back(), Five(At(cpe, 0, k)));
  }
  EXPECT_NE(s.text.find("199 bootstrap simulations drawn from the fitted curve and refitted, "
                        "random seed 5\n"),
            std::string::npos)
      << s.text;
  // The blocks hold 40, 40, 60, 60, 60, 60, 40 and 40 trials, 400 together.
  EXPECT_NE(s.text.find("Weibull fit to 8 blocks (400 trials)\n"), std::string::npos);
}

TEST_F(SummaryTest, ThresholdsOnPsiHaveSectionsOfTheirOwn) {
  EXPECT_EQ(Summarise(Input()).request.psiThresholds.est, "");  // no levels of psi, no keys
  // The guess rate is 0.5, so 0.4 can never be reached, 0.75 lies well inside the range, and 0.99
  // depends on the lambda of each refit.
  const char kLevels[] = "#psi_cuts 0.4 0.75 0.99\n";
  const Summarised s = Summarise(Input(kLevels));
  ASSERT_TRUE(s.outcome.ok) << s.outcome.error;
  const JobOutcome plain = RunJob(Input(std::string(kLevels) + "#write_psi_th pth\n"));
  ASSERT_TRUE(plain.ok) << plain.error;
  const NamedArray& est = Result(plain, "pth.est");
  const NamedArray& quant = Result(plain, "pth.quant");
  const std::vector<std::string> lines = Section(s.text, "Thresholds on psi");
  // Ten lines are a header, two lines for each of three levels, and three notes: one on level 0.4
  // and two on level 0.99.
  ASSERT_EQ(lines.size(), 10u) << s.text;
  EXPECT_EQ(Words(lines[0])[0], "level");
  for (size_t c = 0; c < 3; ++c) {
    const std::vector<std::string> p = Words(lines[1 + 2 * c]);
    // At level 0.4 both sides are NaN, which Five turns into the same word, so the unreachable
    // level passes through the same check as the others.
    EXPECT_EQ(p[1], Five(At(est, 0, c)));
    EXPECT_EQ(p[4], Five(At(quant, 0, c)));
  }
  // 0.4 lies below the guess rate; 0.99 above 1 - lambda in some refits, which the engine
  // gave NaN while their parameters are numbers.
  const double upper = 1 - At(Result(plain, "est"), 0, 3);
  EXPECT_EQ(lines[7], "  NaN estimate and limits at level 0.4: level 0.4 outside the fitted psi "
                      "range [0.5, " + Five(upper) + "]");
  const NamedArray& sim = Result(plain, "pth.sim");
  size_t unreached = 0;
  // Column 2 holds the refits' thresholds at level 0.99; each NaN adds one to the count.
  for (size_t r = 0; r < sim.rows; ++r) unreached += std::isnan(At(sim, r, 2));
  // The notes on level 0.99 need at least one refit that misses it, so the test stops here if the
  // data or the seed no longer provide one.
  ASSERT_GT(unreached, 0u);
  // The runs that reach the level are those the limits are read from.
  const std::string beyond = " beyond what " + std::to_string(199 - unreached) + " runs resolve";
  // The start and the end of the note are compared, and the corrected level between them is left
  // open.
  EXPECT_EQ(lines[8].rfind("  NaN BCa 0.977 at level 0.99: corrected level ", 0), 0u) << lines[8];
  EXPECT_EQ(lines[8].substr(lines[8].size() - beyond.size()), beyond);
  EXPECT_EQ(lines[9], "  level 0.99 outside the refitted psi range in " +
                          std::to_string(unreached) + " of 199 runs: the limits rest on the " +
                          std::to_string(199 - unreached) + " that reach it");
  EXPECT_FALSE(Section(s.text, "Slopes on psi: dpsi/dx at the thresholds on psi").empty());
}

// Each row gives the job write keys of its own, then checks where the summary finds its limits and
// that dropping the added results restores the plain job. A result the job already names is
// reused, as "th.lims" shows; if the job has taken the name kelvora_summary_th, the added keys
// move on to kelvora_summary2_th.
TEST_F(SummaryTest, AddedKeysLeaveTheJobsOwnResultsAsTheyWere) {
  struct Row {
    const char* keys;      // the job's own write keys
    const char* bcaNamed;  // where the summary finds the BCa limits of the thresholds
    bool bcaShown;
  } rows[] = {
      {"", "kelvora_summary_th.lims", true},
      {"#write_th th\n", "th.lims", true},
      {"#write_th -a th\n#write_th_lims tl\n", "tl", true},
      {"#write_th null\n", "kelvora_summary_th_lims", true},
      {"#write_th_lims null\n", "", false},
      {"#write_th est\n#write_random_seed -a seed\n", "est.lims", true},
      {"#write_pa kelvora_summary_th\n", "kelvora_summary2_th.lims", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys);
    const Summarised s = Summarise(Input(row.keys));
    ASSERT_TRUE(s.request.ready);
    ASSERT_TRUE(s.outcome.ok) << s.outcome.error;
    EXPECT_EQ(s.request.thresholds.lims, row.bcaNamed);
    const std::vector<std::string> th = TableRows(s.text, "Thresholds");
    // Without the BCa limits their lines go: a header and one line per cut remain.
    ASSERT_EQ(th.size(), row.bcaShown ? 7u : 4u) << s.text;
    // Row 4 is the BCa line of the middle cut, 2 + 2 * 1. The shortened table has no row 4, hence
    // the condition.
    if (row.bcaShown) {
      EXPECT_EQ(Words(th[4])[0], "BCa") << th[4];
    }
    // The seed is shown in each case, also where the job writes the seed under a name of its own.
    EXPECT_NE(s.text.find("random seed 5"), std::string::npos);

    JobOutcome trimmed = s.outcome;
    // The results are dropped from a copy because the summarised outcome is const. They are then
    // compared by position, so dropping must keep the order of the rest; names and element counts
    // are compared, not values.
    DropSummaryResults(&trimmed, s.request);
    const JobOutcome plain = RunJob(Input(row.keys));
    ASSERT_EQ(trimmed.results.size(), plain.results.size());
    for (size_t i = 0; i < plain.results.size(); ++i) {
      EXPECT_EQ(trimmed.results[i].name, plain.results[i].name);
      EXPECT_EQ(trimmed.results[i].data.size(), plain.results[i].data.size());
    }
  }
}

TEST_F(SummaryTest, EachDesignSaysWhatWasAndWasNotComputed) {
  // Each expected text has to occur somewhere in the summary; the order is not checked. In the row
  // with 19 runs the smallest level that can be resolved is 1 / (19 + 1) = 0.05, which is why a
  // calibrated level of 0.015 is reported as one-sided.
  struct Row {
    const char* extra;
    std::vector<const char*> lines;
  } rows[] = {
      {"#runs 0\n",
       {"No simulations (#runs 0): no bootstrap s.d. and no confidence limits.\n",
        "  gamma             0.5  (fixed)\n", "  cut      estimate\n"}},
      {"#gen_params 3 4 0.5 0.01\n#runs 50\n",
       {"Simulation study: 50 data sets of 8 blocks (400 trials), random seed 5,\n",
        "  drawn from the Weibull function with alpha 3, beta 4, gamma 0.5, lambda 0.01 "
        "(#gen_params)\n",
        "Parameters  generating  mean of fits  s.d. of fits\n",
        "  (of the data under the generating distribution)\n"}},
      {"#compute_stats false\n", {"Goodness of fit: not computed (#compute_stats false)\n"}},
      {"#compute_params false\n",
       {"199 bootstrap simulations drawn from the fitted curve (not refitted: "
        "#compute_params false), random seed 5\n",
        "Parameters: not computed (#compute_params false)\n"}},
      {"#cuts NaN\n", {"  none: no cuts were asked for (#cuts NaN)\n"}},
      {"#runs 40\n#calibrate 9\n", {"\n                                   calibrated "}},
      // Calibrated levels beyond 19 runs give one-sided limits, each with its level.
      {"#runs 19\n#calibrate 99\n",
       {"  one-sided calibrated 0.023 at cut 0.2: calibrated level 0.015 below 1/(R+1) = 0.05: "
        "raise #runs\n",
        " runs have every inner estimate on one side of the estimate\n"}},
      {"#slope_opt log x\n", {"Slopes: dF/d(log10 x) at the thresholds\n"}},
      {"#runs 0\n#posterior grid\n",
       {"Posterior on a grid (#posterior grid): 111 x 111 x 24 nodes, ",
        "  lambda on [", ": lower end on an edge of its prior, upper end on an edge of its prior\n",
        "  threshold 0.5 "}},
      {"#runs 0\n#posterior grid\n#overdispersion beta-binomial\n",
       {"  rho on [0, 0.2]: lower end on an edge of its prior, upper end on an edge of its prior\n",
        "; test of rho = 0: likelihood ratio "}},
      {"#lambda_prior cosine 0 0.1\n#fix_beta 4\n",
       {"  lambda is constrained using a raised cosine within [0, 0.1]\n",
        "  beta is fixed at 4\n", "  beta                4           fixed\n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extra);
    const Summarised s = Summarise(Input(row.extra));
    ASSERT_TRUE(s.outcome.ok) << s.outcome.error;
    for (const char* line : row.lines) EXPECT_NE(s.text.find(line), std::string::npos) << s.text;
  }

  // A fixed threshold leaves alpha and beta both varying among the refits.
  const Summarised shift = Summarise(Input("#fix_shift 2.8\n"));
  ASSERT_TRUE(shift.outcome.ok) << shift.outcome.error;
  EXPECT_NE(shift.text.find("  x at F(x)==0.5 is fixed at 2.8\n"), std::string::npos);
  const std::vector<std::string> params = Section(shift.text, "Parameters");
  ASSERT_GE(params.size(), 4u) << shift.text;
  // The last word of a parameter row is its standard deviation or "fixed", so this shows that
  // fixing the threshold was not taken as fixing either parameter.
  for (size_t p = 0; p < 2; ++p) EXPECT_NE(Words(params[p]).back(), "fixed") << params[p];
}

TEST_F(SummaryTest, ReadingTheJobIsSilentAndAFailedJobGivesItsError) {
  std::vector<std::string> warnings;
  // These replace the silent sinks of SetUp and collect messages from here on, during the reading
  // of the job as well as the run.
  embedded::setWarningSink([&](std::string_view w) { warnings.emplace_back(w); });
  std::string console;
  embedded::setConsoleSink([&](std::string_view t) { console += t; });
  JobInput input = Input("#gamma_prior none 1\n#fix_gamma 0.5\n");
  // AddSummaryKeys has to read the preferences to know what the job writes. Had it passed the
  // warning on, the user would see it twice: the list must be empty now and hold exactly one entry
  // after the run.
  const SummaryRequest request = AddSummaryKeys(&input);
  EXPECT_TRUE(warnings.empty() && console.empty()) << console;
  const JobOutcome outcome = RunJob(input);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(warnings, (std::vector<std::string>{"ignoring redundant numeric arguments to "
                                                "GAMMA_PRIOR -none"}));

  // The misspelt shape follows the valid one in kJob and is still an error. The request is then
  // not ready, and SummaryText must cope with that and print the job's error first.
  JobInput bad = Input("#shape Weibulx\n");
  const std::string before = bad.prefs;
  const SummaryRequest none = AddSummaryKeys(&bad);
  EXPECT_FALSE(none.ready);
  const JobOutcome failed = RunJob(bad);
  EXPECT_EQ(SummaryText(failed, none).rfind("error: Unknown SHAPE \"Weibulx\"", 0), 0u);
}

}  // namespace
}  // namespace kelvora::jobs
