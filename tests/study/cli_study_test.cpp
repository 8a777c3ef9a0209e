// kelvora study run as a user runs it, checked against the same groups run as job files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

#include "cli/cli_support.h"
#include "study_support.h"

namespace kelvora::study {
namespace {

using testing::Slurp;

// What one shell command left behind. status stays -1 if the shell could not be started or did not
// exit by itself; a program killed by a signal inside the shell shows up as 128 plus the signal
// number instead.
struct Proc {
  int status = -1;
  std::string out;
  std::string err;
};

// Gives each test its own empty temporary folder, which is also the working directory of its
// commands, so relative names such as "out" never collide between tests. The folder and all
// results in it are removed afterwards.
class StudyCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char pattern[] = "/tmp/kelvora-study-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Runs a command line as a user runs it; `peakKiB`, if given, receives the most memory its
  // processes held resident at any moment.
  Proc Shell(const std::string& command, long* peakKiB = nullptr) const {
    // K and D become shell variables that the commands use as $K and $D. The command runs in
    // parentheses, so a redirection inside it takes effect first and only the remaining output
    // reaches the two capture files. Those files lie in dir_ and are overwritten by the next call.
    // The paths are single-quoted and so must not contain a single quote.
    const std::string line = "K='" KELVORA_CLI "'; D='" + testing::kData + "'; cd '" + dir_ +
                             "' && (" + command + ") >'" + Path("stdout") + "' 2>'" +
                             Path("stderr") + "'";
    Proc r;
    // fork and wait4 take the place of system() because wait4 also returns the resource usage of
    // exactly this child.
    const pid_t shell = fork();
    if (shell == 0) {
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit ends the child without running the exit handlers of the
      // test program or flushing its copied buffers; 127 is the shell's own status for a command
      // it cannot find.
      _exit(127);
    }
    int raw = 0;
    rusage usage{};  // the shell's and, through it, every process it waited for
    if (shell > 0 && wait4(shell, &raw, 0, &usage) == shell && WIFEXITED(raw))
      r.status = WEXITSTATUS(raw);
    // On Linux ru_maxrss is in KiB. It is the peak of the largest single process, not a sum over
    // processes.
    if (peakKiB != nullptr) *peakKiB = usage.ru_maxrss;
    // Read only after the wait, when the command has finished writing.
    r.out = Slurp(Path("stdout"));
    r.err = Slurp(Path("stderr"));
    return r;
  }

  // A text that does not parse fails the test with the parser's message but does not stop it; the
  // caller gets whatever was read. Cells stay text until Cell converts them.
  Table Csv(const std::string& name) const {
    Table t;
    std::string error;
    EXPECT_TRUE(ParseDelimited(Slurp(Path(name)), ',', name, &t, &error)) << error;
    return t;
  }

  std::string dir_;
};

// A column that is absent fails the test and gives NaN, while a row past the end throws from at().
// strtod reads the text NaN as a NaN, so such cells can be compared with Same.
double Cell(const Table& t, const std::string& column, size_t row) {
  const Column* c = t.Find(column);
  EXPECT_NE(c, nullptr) << column;
  return c == nullptr ? NAN : std::strtod(c->texts.at(row).c_str(), nullptr);
}

// The p-quantile of sorted values: position (m + 1) p - 1, linear between neighbours.
double Percentile(const std::vector<double>& sorted, double p) {
  // With 99 values and p = 0.023 the position is 100 * 0.023 - 1 = 1.3, giving 0.7 * sorted[1] +
  // 0.3 * sorted[2].
  const double at = (sorted.size() + 1.0) * p - 1.0;
  // A level too extreme for the number of values has no quantile: 59 values and p = 0.01 give 60 *
  // 0.01 - 1 = -0.4. Subtracting 1.0 in floating point also keeps an empty vector from wrapping
  // round to a huge size.
  if (at < 0 || at > sorted.size() - 1.0) return NAN;
  const size_t below = static_cast<size_t>(std::floor(at));
  const double w = at - below;
  // The exact case is split off because at the last value sorted[below + 1] would lie past the
  // end.
  return w == 0 ? sorted[below] : (1 - w) * sorted[below] + w * sorted[below + 1];
}

// Exact equality, for numbers that two routes should compute identically, with NaN matching NaN.
bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Runs one study, rebuilds a job file for each group from the study's own blocks.csv and the seed
// in fits.csv, and runs the program on it. Every compared estimate and limit must then be the same
// double. The comparisons are recomputed here from the simulated values in the job results, which
// are kept for that purpose.
TEST_F(StudyCli, EachGroupEqualsItsDataRunAsAJobFileAndComparisonsFollowFromTheRuns) {
  const std::string options = "-e '#shape Weibull' -e '#runs 99' -e '#random_seed 21'";
  const Proc study = Shell(
      "$K study \"$D/study_trials.csv\" --x level --correct response "
      "--by subject,condition " +
      options + " -O out");
  ASSERT_EQ(study.status, 0) << study.err;
  EXPECT_EQ(study.err, "") << "with a seed given, nothing to report";
  const Table fits = Csv("out/fits.csv");
  const Table blocks = Csv("out/blocks.csv");
  const Table params = Csv("out/params.csv");
  const Table thresholds = Csv("out/thresholds.csv");
  const Table slopes = Csv("out/slopes.csv");
  const Table comparisons = Csv("out/comparisons.csv");
  ASSERT_EQ(fits.rows(), 6u);

  // jobs[g] belongs to row g of fits.csv, the index that groupIndex returns later.
  std::vector<std::map<std::string, std::vector<double>>> jobs;
  for (size_t g = 0; g < fits.rows(); ++g) {
    SCOPED_TRACE(g);
    // The job file: the same options and seed, the group's blocks from blocks.csv.
    std::string job = "#shape Weibull\n#runs 99\n#random_seed " + fits.Find("seed")->texts[g] +
                      "\n#matrix_format XRW\n#write_pa pa\n#write_th th\n#write_sl sl\n"
                      "#write_st st\n#write_format %.17g\n#data\n";
    // Each line is level, right, wrong, as XRW asks. The study table holds trials instead of wrong
    // answers, so a block with 7 correct of 10 becomes 7 and 3. The level and the correct count
    // are copied as text and so lose no digits.
    for (size_t b = 0; b < blocks.rows(); ++b)
      if (blocks.Find("subject")->texts[b] == fits.Find("subject")->texts[g] &&
          blocks.Find("condition")->texts[b] == fits.Find("condition")->texts[g])
        job += blocks.Find("x")->texts[b] + " " + blocks.Find("correct")->texts[b] + " " +
               FormatNumber(Cell(blocks, "trials", b) - Cell(blocks, "correct", b)) + "\n";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the command below reads it.
    std::ofstream(Path("g.job")) << job;
    const Proc run = Shell("$K g.job > g.out");
    ASSERT_EQ(run.status, 0) << run.err;
    jobs.push_back(kelvora::ReadResults(Path("g.out")));
    const auto& r = jobs.back();

    const char* const levels[] = {"0.023", "0.159", "0.841", "0.977"};
    for (size_t p = 0; p < 4; ++p) {
      // params.csv has four rows per group in group order, so beta of group 2 is row 4 * 2 + 1 =
      // 9. The job's matrices are read row by row: level l of parameter p is element 4 * l + p.
      // Exact equality is possible because %.17g writes enough digits to restore a double.
      EXPECT_EQ(Cell(params, "est", 4 * g + p), r.at("PA.EST")[p]);
      for (size_t l = 0; l < 4; ++l) {
        EXPECT_TRUE(Same(Cell(params, std::string("quant_") + levels[l], 4 * g + p),
                         r.at("PA.QUANT")[4 * l + p]));
        EXPECT_TRUE(Same(Cell(params, std::string("lims_") + levels[l], 4 * g + p),
                         r.at("PA.LIMS")[4 * l + p]));
      }
    }
    // The same layout with three cuts in place of four parameters.
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_EQ(Cell(thresholds, "est", 3 * g + c), r.at("TH.EST")[c]);
      EXPECT_EQ(Cell(slopes, "est", 3 * g + c), r.at("SL.EST")[c]);
      for (size_t l = 0; l < 4; ++l) {
        EXPECT_TRUE(Same(Cell(thresholds, std::string("lims_") + levels[l], 3 * g + c),
                         r.at("TH.LIMS")[3 * l + c]));
        EXPECT_TRUE(Same(Cell(slopes, std::string("quant_") + levels[l], 3 * g + c),
                         r.at("SL.QUANT")[3 * l + c]));
      }
      // sd: the sample standard deviation of the 99 simulated thresholds.
      double mean = 0, squares = 0;
      // In TH.SIM a row is one run and a column one cut, so run k of cut c is element 3 * k + c.
      for (size_t k = 0; k < 99; ++k) mean += r.at("TH.SIM")[3 * k + c] / 99;
      for (size_t k = 0; k < 99; ++k) squares += std::pow(r.at("TH.SIM")[3 * k + c] - mean, 2);
      // Divides by 98, one less than the 99 runs. A small tolerance is allowed because a different
      // order of summation changes the last digits.
      EXPECT_NEAR(Cell(thresholds, "sd", 3 * g + c), std::sqrt(squares / 98), 1e-12);
    }
    for (size_t s = 0; s < 3; ++s) {
      // ST.EST holds the three statistics in the order of these column names.
      EXPECT_EQ(Cell(fits, std::vector<std::string>{"D", "r_pd", "r_kd"}[s], g), r.at("ST.EST")[s]);
      EXPECT_EQ(Cell(fits, std::vector<std::string>{"D_cpe", "r_pd_cpe", "r_kd_cpe"}[s], g),
                r.at("ST.CPE")[s]);
    }
  }

  // Groups differing in one column: per subject its two conditions, per condition every pair
  // of subjects: 3 + 2 x 3 = 9 pairs, 6 rows each (three thresholds, three slopes).
  ASSERT_EQ(comparisons.rows(), 54u);
  // Finds a group by the text of both its keys; the number of groups is returned when none
  // matches.
  auto groupIndex = [&](const std::string& subject, const std::string& condition) {
    for (size_t g = 0; g < fits.rows(); ++g)
      if (fits.Find("subject")->texts[g] == subject &&
          fits.Find("condition")->texts[g] == condition)
        return g;
    return fits.rows();
  };
  for (size_t row = 0; row < comparisons.rows(); ++row) {
    const size_t a = groupIndex(comparisons.Find("subject_1")->texts[row],
                                comparisons.Find("condition_1")->texts[row]);
    const size_t b = groupIndex(comparisons.Find("subject_2")->texts[row],
                                comparisons.Find("condition_2")->texts[row]);
    ASSERT_LT(a, b) << "pairs in the order of the groups";
    const std::string quantity = comparisons.Find("quantity")->texts[row];
    const std::string prefix = quantity == "threshold" ? "TH" : "SL";
    const double cuts[] = {0.2, 0.5, 0.8};
    // Exact search works because both the cell and the literal are the double nearest to the same
    // decimal. A cut that is not found gives 3, which the next assertion stops before it is used
    // as an index.
    const size_t c = static_cast<size_t>(
        std::find(std::begin(cuts), std::end(cuts), Cell(comparisons, "cut", row)) - cuts);
    ASSERT_LT(c, 3u);
    // The sign convention is second group minus first.
    EXPECT_EQ(Cell(comparisons, "difference", row),
              jobs[b].at(prefix + ".EST")[c] - jobs[a].at(prefix + ".EST")[c]);
    std::vector<double> d;
    double below = 0, above = 0;
    for (size_t k = 0; k < 99; ++k) {
      // Runs are paired by their number: run k of one group is subtracted from run k of the other.
      const double v =
          jobs[b].at(prefix + ".SIM")[3 * k + c] - jobs[a].at(prefix + ".SIM")[3 * k + c];
      // A run that failed in either group gives NaN. It is left out of the quantiles and of the
      // count in the p value, and would also break the sort below.
      if (std::isnan(v)) continue;
      d.push_back(v);
      // A difference of exactly 0 counts on both sides.
      below += v <= 0;
      above += v >= 0;
    }
    std::sort(d.begin(), d.end());
    EXPECT_NEAR(Cell(comparisons, "quant_0.023", row), Percentile(d, 0.023), 1e-12);
    EXPECT_NEAR(Cell(comparisons, "quant_0.977", row), Percentile(d, 0.977), 1e-12);
    // With no difference at or below 0 among 99 the value is 2 * (1 + 0) / 100 = 0.02, the
    // smallest these runs can give. Zeros counted on both sides can push the expression above 1,
    // for example 2 * (1 + 50) / 100 = 1.02, hence the cap.
    EXPECT_DOUBLE_EQ(Cell(comparisons, "p_two_sided", row),
                     std::min(1.0, 2 * (1 + std::min(below, above)) / (1 + d.size())));
  }
}

// The bootstrap-t columns are the job's tlims, which reflect its t1 about the estimate.
TEST_F(StudyCli, BootstrapTColumnsAreEachGroupsJobFileLimits) {
  // Levels 0.01 and 0.99 are chosen to be out of reach of 59 runs, so the test meets both resolved
  // limits and NaN ones.
  const std::string options =
      "-e '#n_intervals 4' -e '#runs 59' -e '#do_bootstrap_t true' -e '#conf 0.01 0.159 0.841 "
      "0.99'";
  const Proc study = Shell("$K study \"$D/study_blocks.csv\" --x contrast --correct n_correct "
                           "--trials n_trials --by task -e '#random_seed 5' " + options +
                           " -O out");
  ASSERT_EQ(study.status, 0) << study.err;
  // This run leaves #conf out, so the summary line names the outermost default levels and not 0.01
  // and 0.99.
  const Proc summary = Shell("$K study \"$D/study_blocks.csv\" --x contrast --correct n_correct "
                             "--trials n_trials --by task -e '#random_seed 5' -e '#n_intervals 4' "
                             "-e '#runs 59' -e '#do_bootstrap_t true' --summary");
  EXPECT_NE(summary.out.find("; bootstrap-t limits 0.023 to 0.977\n"), std::string::npos)
      << summary.out;
  const Table fits = Csv("out/fits.csv");
  const Table blocks = Csv("out/blocks.csv");
  const Table params = Csv("out/params.csv");
  const Table thresholds = Csv("out/thresholds.csv");
  // With a single group a mistake in the row offsets would go unnoticed.
  ASSERT_GE(fits.rows(), 2u);
  const char* const levels[] = {"0.01", "0.159", "0.841", "0.99"};
  const double conf[] = {0.01, 0.159, 0.841, 0.99};
  for (size_t g = 0; g < fits.rows(); ++g) {
    SCOPED_TRACE(g);
    std::string job = "#n_intervals 4\n#runs 59\n#do_bootstrap_t true\n#conf 0.01 0.159 0.841 "
                      "0.99\n#random_seed " + fits.Find("seed")->texts[g] +
                      "\n#matrix_format XRW\n#write_pa pa\n#write_th th\n#write_format "
                      "%.17g\n#data\n";
    for (size_t b = 0; b < blocks.rows(); ++b)
      if (blocks.Find("task")->texts[b] == fits.Find("task")->texts[g])
        job += blocks.Find("x")->texts[b] + " " + blocks.Find("correct")->texts[b] + " " +
               FormatNumber(Cell(blocks, "trials", b) - Cell(blocks, "correct", b)) + "\n";
    std::ofstream(Path("g.job")) << job;
    const Proc run = Shell("$K g.job > g.out");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto r = kelvora::ReadResults(Path("g.out"));
    // The same checks run on the parameters, four rows per group, and the thresholds, three rows
    // per group; count is both the row stride in the CSV and the column count of the job's
    // matrices.
    for (const auto& [table, bundle, count] :
         {std::tuple{&params, std::string("PA"), size_t{4}},
          std::tuple{&thresholds, std::string("TH"), size_t{3}}}) {
      for (size_t k = 0; k < count; ++k) {
        const size_t row = count * g + k;
        std::vector<double> t1;
        // NaN values are dropped before sorting, since NaN has no place in an order and std::sort
        // needs one.
        for (size_t run = 0; run < 59; ++run)
          if (!std::isnan(r.at(bundle + ".T1")[count * run + k]))
            t1.push_back(r.at(bundle + ".T1")[count * run + k]);
        std::sort(t1.begin(), t1.end());
        for (size_t l = 0; l < 4; ++l) {
          const double cell = Cell(*table, std::string("tlims_") + levels[l], row);
          EXPECT_TRUE(Same(cell, r.at(bundle + ".TLIMS")[count * l + k])) << bundle << k << l;
          // Reflection swaps the tails: the limit at 0.159 uses the 0.841 quantile of t1. With an
          // estimate of 3 and a quantile of 3.4 the limit is 2 * 3 - 3.4 = 2.6.
          const double reflected = 2 * r.at(bundle + ".EST")[k] - Percentile(t1, 1 - conf[l]);
          // NaN never passes a tolerance check, so an unresolved limit is checked separately.
          if (std::isnan(reflected)) {
            EXPECT_TRUE(std::isnan(cell));
          } else {
            // The tolerance grows with the size of the limit, so large values are not held to an
            // absolute 1e-12.
            EXPECT_NEAR(cell, reflected, 1e-12 * (1 + std::fabs(reflected)));
          }
        }
        // 59 runs resolve no level below 1/60: the outer bootstrap-t limits are NaN.
        const std::string nan = table->Find("nan")->texts.at(row);
        // The nan column names the cells of its row that are NaN. A row without one usable t1
        // value is left out of this check.
        if (!t1.empty()) {
          EXPECT_NE(nan.find("tlims_0.01"), std::string::npos) << nan;
          EXPECT_NE(nan.find("tlims_0.99"), std::string::npos) << nan;
        }
      }
    }
  }
}

// Pins the numbers printed in the documentation. If a change to the fitting, the random numbers or
// the example data moves one of them, this test fails and the quoted figures need to be brought up
// to date with it.
TEST_F(StudyCli, TheReadmeExampleGivesTheFiguresItQuotes) {
  const Proc r = Shell(
      "$K study \"$D/study_trials.csv\" --x level --correct response --by subject,condition "
      "-e '#shape Weibull' -e '#runs 999' -e '#random_seed 7' -O results");
  ASSERT_EQ(r.status, 0) << r.err;
  const Table th = Csv("results/thresholds.csv");
  const Table cmp = Csv("results/comparisons.csv");
  // Returns the first row in which every named column has exactly the given text, or the row count
  // if there is none, which the assertions below turn into a failure. Values are matched as text,
  // so a cut must be spelled as in the CSV file.
  auto row = [](const Table& t, const std::vector<std::pair<std::string, std::string>>& match) {
    for (size_t i = 0; i < t.rows(); ++i) {
      bool all = true;
      for (const auto& [column, value] : match) all = all && t.Find(column)->texts[i] == value;
      if (all) return i;
    }
    return t.rows();
  };
  const size_t a = row(th, {{"subject", "s1"}, {"condition", "A"}, {"cut", "0.5"}});
  const size_t b = row(th, {{"subject", "s1"}, {"condition", "B"}, {"cut", "0.5"}});
  const size_t d = row(cmp, {{"subject_1", "s1"},
                             {"condition_1", "A"},
                             {"subject_2", "s1"},
                             {"condition_2", "B"},
                             {"quantity", "threshold"},
                             {"cut", "0.5"}});
  ASSERT_LT(a, th.rows());
  ASSERT_LT(b, th.rows());
  ASSERT_LT(d, cmp.rows());
  // Holds references to the tables, which must outlive it. The quoted difference 0.725 is not
  // 2.585 - 1.861 = 0.724, because each figure is rounded separately.
  const struct {
    const Table& table;
    size_t row;
    const char* column;
    double quoted;
  } figures[] = {{th, a, "est", 1.861},          {th, b, "est", 2.585},
                 {th, a, "lims_0.023", 1.493},   {th, a, "lims_0.977", 2.160},
                 {th, b, "lims_0.023", 2.093},   {th, b, "lims_0.977", 2.952},
                 {cmp, d, "difference", 0.725},  {cmp, d, "quant_0.023", 0.240},
                 {cmp, d, "quant_0.977", 1.276}, {cmp, d, "p_two_sided", 0.008}};
  // 5e-4 is half a unit of the third decimal, so a value passes if it rounds to the quoted figure.
  for (const auto& f : figures)
    EXPECT_NEAR(Cell(f.table, f.column, f.row), f.quoted, 5e-4) << f.column;

  // The same study with a level of psi: its thresholds and their comparison.
  const Proc on_psi = Shell(
      "$K study \"$D/study_trials.csv\" --x level --correct response --by subject,condition "
      "-e '#shape Weibull' -e '#runs 999' -e '#random_seed 7' -e '#psi_cuts 0.75' -O psi");
  ASSERT_EQ(on_psi.status, 0) << on_psi.err;
  const Table pth = Csv("psi/psi_thresholds.csv");
  const Table pcmp = Csv("psi/comparisons.csv");
  // The level is in column psi_cut here, but in the comparisons it stands under cut, and the
  // quantity psi_threshold tells the two kinds of threshold apart.
  const size_t pa = row(pth, {{"subject", "s1"}, {"condition", "A"}, {"psi_cut", "0.75"}});
  const size_t pb = row(pth, {{"subject", "s1"}, {"condition", "B"}, {"psi_cut", "0.75"}});
  const size_t pd = row(pcmp, {{"subject_1", "s1"},
                               {"condition_1", "A"},
                               {"subject_2", "s1"},
                               {"condition_2", "B"},
                               {"quantity", "psi_threshold"},
                               {"cut", "0.75"}});
  ASSERT_LT(pa, pth.rows());
  ASSERT_LT(pb, pth.rows());
  ASSERT_LT(pd, pcmp.rows());
  EXPECT_NEAR(Cell(pth, "est", pa), 1.879, 5e-4);
  EXPECT_NEAR(Cell(pth, "est", pb), 2.677, 5e-4);
  EXPECT_NEAR(Cell(pcmp, "difference", pd), 0.798, 5e-4);
  // With all 999 paired differences in use, 0.006 is 2 * (1 + 2) / 1000: two of them lie on the
  // far side of 0.
  EXPECT_EQ(Cell(pcmp, "p_two_sided", pd), 0.006);
}

// The joint variant of the example: conditions become part of one fit per subject, and two models
// of the same data are compared.
TEST_F(StudyCli, TheReadmeJointExampleGivesTheFiguresItQuotes) {
  const Proc r = Shell(
      "$K study \"$D/study_trials.csv\" --x level --correct response --by subject "
      "--conditions condition --model 'lambda=shared,beta=shared' --compare 'alpha=shared' "
      "-e '#shape Weibull' -e '#runs 999' -e '#random_seed 7' -O joint");
  ASSERT_EQ(r.status, 0) << r.err;
  const Table cmp = Csv("joint/model_comparisons.csv");
  // The figures below are those of s1, so the row they are read from is checked first.
  ASSERT_EQ(cmp.Find("subject")->texts[0], "s1");
  EXPECT_NEAR(Cell(cmp, "tlr", 0), 15.571, 5e-4);
  // The quoted value has two digits, and 5e-7 is half a unit of the second. The summary further
  // down shows more of it, 7.946e-05.
  EXPECT_NEAR(Cell(cmp, "p_chisq", 0), 7.9e-05, 5e-7);
  EXPECT_EQ(Cell(cmp, "p_boot", 0), 0.001);
  // The models differ only in alpha: one shared value against one for each of two conditions, so 2
  // - 1 = 1 degree of freedom.
  EXPECT_EQ(Cell(cmp, "df", 0), 1);
  EXPECT_EQ(Csv("joint/models.csv").rows(), 9u);  // three subjects, two models and the saturated
  const Proc summary = Shell(
      "$K study \"$D/study_trials.csv\" --x level --correct response --by subject "
      "--conditions condition --model 'lambda=shared,beta=shared' --compare 'alpha=shared' "
      "-e '#shape Weibull' -e '#runs 999' -e '#random_seed 7' --summary");
  ASSERT_EQ(summary.status, 0) << summary.err;
  // The match includes the spaces and the line end, so a change of column widths fails here too.
  EXPECT_NE(summary.out.find("  s1      alpha=shared,beta=shared,gamma=fixed,lambda=shared "
                             "alpha=free,beta=shared,gamma=fixed,lambda=shared 15.571  1  "
                             "7.946e-05  0.001      0           1\n"),
            std::string::npos)
      << summary.out;
}

// Tells two kinds of refusal apart: a model that cannot be understood ends with status 1, a
// combination of options that makes no sense with status 2. In both cases the output folder must
// not even be created.
TEST_F(StudyCli, ABadJointModelWritesNothing) {
  const std::string base =
      "$K study \"$D/study_trials.csv\" --x level --correct response --by subject ";
  Proc r = Shell(base + "--conditions condition --model 'lapse=shared' -O out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kelvora: error: the model: unknown parameter \"lapse\" in \"lapse=shared\": the "
            "parameters are alpha, beta, gamma and lambda\n");
  EXPECT_FALSE(std::filesystem::exists(Path("out")));
  // The model text is valid this time; what is wrong is that no --conditions names what it spans.
  r = Shell(base + "--model 'lambda=shared' -O out");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--model, --model-file and --compare need --conditions"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Path("out")));
}

// The number of groups fitted at once may change the speed but no byte of the results. The seed is
// given because a drawn one would differ between the three studies.
TEST_F(StudyCli, TheSameFilesForEveryNumberOfParallelGroups) {
  const std::string base =
      "$K study \"$D/study_blocks.csv\" --x contrast --correct n_correct --trials n_trials "
      "--by task,size -e '#n_intervals 4' -e '#runs 50' -e '#random_seed 5' ";
  for (const char* j : {"1", "3", "8"}) {
    const Proc r = Shell(base + "-j " + j + " -O out" + j);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  for (const char* file : {"params.csv", "thresholds.csv", "slopes.csv", "fits.csv", "blocks.csv",
                           "comparisons.csv"}) {
    const std::string one = Slurp(Path(std::string("out1/") + file));
    // Guards the two comparisons below, which would also hold if all three texts were empty.
    EXPECT_FALSE(one.empty()) << file;
    EXPECT_EQ(Slurp(Path(std::string("out3/") + file)), one) << file;
    EXPECT_EQ(Slurp(Path(std::string("out8/") + file)), one) << file;
  }
}

// Follows one output folder through a first study, a study without runs and a refused one. Files
// the study writes are replaced or removed with it; a file it does not know is left alone.
TEST_F(StudyCli, DirectoryFilesAreReplacedWholeAndOtherFilesStay) {
  std::filesystem::create_directory(Path("out"));
  std::ofstream(Path("out/notes.txt")) << "mine";
  std::ofstream(Path("out/params.csv")) << "old";
  const std::string base =
      "$K study \"$D/study_blocks.csv\" --x contrast --correct n_correct --trials n_trials "
      "--by task,size -e '#n_intervals 4' -e '#random_seed 3' -O out ";
  Proc r = Shell(base + "-e '#runs 20'");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Path("out")))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // The exact list also shows that no temporary file is left behind.
  EXPECT_EQ(names,
            (std::vector<std::string>{"blocks.csv", "comparisons.csv", "fits.csv", "notes.txt",
                                      "params.csv", "slopes.csv", "thresholds.csv"}));
  EXPECT_EQ(Slurp(Path("out/notes.txt")), "mine");
  // 2 tasks x 4 sizes x 4 parameters = 32 rows, so nothing of the old text "old" remains.
  EXPECT_EQ(Csv("out/params.csv").rows(), 32u);
  // 2 tasks x 4 sizes: pairs within a task (6 each) and within a size (1 each).
  EXPECT_EQ(Csv("out/comparisons.csv").rows(), (2 * 6 + 4) * 6u);

  // Without runs there is nothing to compare: the old comparisons go with the old study.
  r = Shell(base + "-e '#runs 0'");
  ASSERT_EQ(r.status, 0) << r.err;
  // A stale comparisons.csv beside new fits would describe groups that were fitted differently.
  EXPECT_FALSE(std::filesystem::exists(Path("out/comparisons.csv")));

  // A refused table changes nothing.
  const std::string before = Slurp(Path("out/params.csv"));
  // 30 correct of 20 trials is impossible, so the table is refused after the folder already holds
  // a good study.
  std::ofstream(Path("bad.csv")) << "task,size,contrast,n_correct,n_trials\nd,1,0.1,30,20\n";
  r = Shell("$K study bad.csv --x contrast --correct n_correct --trials n_trials --by task -O out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kelvora: error: bad.csv: row 1, column \"n_correct\": 30 correct is more than the 20 "
            "trials of column \"n_trials\"\n");
  EXPECT_EQ(Slurp(Path("out/params.csv")), before);
  // The same refusal with a new folder name: the folder is not created for a study that writes
  // nothing.
  r = Shell("$K study bad.csv --x contrast --correct n_correct --trials n_trials -O fresh");
  EXPECT_FALSE(std::filesystem::exists(Path("fresh")));
}

// Statuses seen here: 0 for success, 1 for an input that is refused or a group that fails, 2 for a
// command line that is wrong.
TEST_F(StudyCli, ExitStatusesStandardInputTabsAndJson) {
  // Separated by tabs. Group a has five trials on three levels, b just one trial.
  const std::string table = "g\tlevel\tr\na\t1\t0\na\t2\t1\na\t3\t1\na\t1\t1\na\t2\t0\nb\t1\t1\n";
  std::ofstream(Path("t.tsv")) << table;
  // Group b has one block: it fails alone, with exit status 1.
  Proc r = Shell("$K study t.tsv --x level --correct r --by g --json");
  EXPECT_EQ(r.status, 1);
  // No seed was given, so the one in use is reported; without it the run could not be repeated.
  EXPECT_NE(r.err.find("kelvora: study seed "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("kelvora: g=b: error: "), std::string::npos) << r.err;
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(r.out.rfind("{\"seed\": ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\"g\": \"a\", \"param\": \"alpha\""), std::string::npos);
  // JSON has no number for NaN, so it is written as a string.
  EXPECT_NE(r.out.find("\"sd\": \"NaN\""), std::string::npos);
  // Only one group could be fitted, which leaves no pair to compare.
  EXPECT_EQ(r.out.find("\"comparisons\""), std::string::npos);

  std::ofstream(Path("t.csv")) << "level,r\n1,0\n2,1\n3,1\n1,1\n2,0\n4,1\n";
  // The dash reads the table from standard input, and errors then call it "standard input", as the
  // next command shows.
  r = Shell("$K study - --x level --correct r -e '#random_seed 2' -O out < t.csv");
  EXPECT_EQ(r.status, 0) << r.err;
  r = Shell("$K study - --x level --correct rr -O out < t.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kelvora: error: standard input: no column \"rr\" (the columns are: level, r)\n");

  // In turn: no --correct, no destination, two destinations, JSON together with a summary, trials
  // together with wrong answers, zero parallel groups and an unknown option. Columns n and w do
  // not exist in t.csv, yet status 2 is expected, so the options are judged before the table.
  for (const char* usage :
       {"$K study t.csv --x level -O out", "$K study t.csv --x level --correct r",
        "$K study t.csv --x level --correct r -O out --json",
        "$K study t.csv --x level --correct r --json --summary",
        "$K study t.csv --x level --correct r --trials n --wrong w -O o",
        "$K study t.csv --x level --correct r -O out -j 0",
        "$K study t.csv --x level --correct r -O out --bogus"}) {
    r = Shell(usage);
    EXPECT_EQ(r.status, 2) << usage;
    EXPECT_NE(r.err.find("usage: kelvora study"), std::string::npos) << usage;
  }
  // --summary alone, or beside the tables of -O.
  r = Shell("$K study t.csv --x level --correct r -e '#random_seed 2' --summary");
  EXPECT_EQ(r.status, 0) << r.err;
  // Only the start is compared; the figures that follow are not pinned here.
  EXPECT_EQ(r.out.rfind("kelvora study: 1 group, 1 fitted; study seed 2\n", 0), 0u) << r.out;
  r = Shell("$K study t.csv --x level --correct r -e '#random_seed 2' --summary -O both");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("kelvora study: 1 group", 0), 0u) << r.out;
  EXPECT_TRUE(std::filesystem::exists(Path("both/params.csv")));
  r = Shell("$K study t.csv --x level --correct r -e '#write_pa p' -O out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kelvora: error: #WRITE_PA cannot be used in a study: the table gives the data "
            "and the study writes the results\n");
}

// Runs the study twice with the same seed and filters the full comparisons by hand. Restricting
// the pairs must only leave rows out; it must not change a number or the order of the rows that
// remain.
TEST_F(StudyCli, ComparisonsWithinAColumnAreTheFullTablesRowsOfPairsThatShareIt) {
  const std::string base =
      "$K study \"$D/study_blocks.csv\" --x contrast --correct n_correct --trials n_trials "
      "--by task,size -e '#n_intervals 4' -e '#runs 20' -e '#random_seed 3' ";
  ASSERT_EQ(Shell(base + "-O all").status, 0);
  const Proc r = Shell(base + "--compare-within task -O within");
  ASSERT_EQ(r.status, 0) << r.err;
  const Table all = Csv("all/comparisons.csv");
  const Table within = Csv("within/comparisons.csv");
  // Whole rows joined into one text, so every cell is compared, and as lists, so the order is too.
  std::vector<std::string> expected;
  for (size_t i = 0; i < all.rows(); ++i)
    if (all.Find("task_1")->texts[i] == all.Find("task_2")->texts[i]) {
      std::string row;
      for (const Column& c : all.columns) row += c.texts[i] + ",";
      expected.push_back(row);
    }
  std::vector<std::string> got;
  for (size_t i = 0; i < within.rows(); ++i) {
    std::string row;
    for (const Column& c : within.columns) row += c.texts[i] + ",";
    got.push_back(row);
  }
  EXPECT_EQ(got.size(), 2 * 6 * 6u) << "6 pairs of sizes in each of 2 tasks, 6 rows a pair";
  EXPECT_EQ(got, expected);

  // contrast is a column of the table but not one of --by, so no pair of groups can share it.
  const Proc bad = Shell(base + "--compare-within contrast -O bad");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "kelvora: error: cannot compare within \"contrast\": it is not a grouping "
                     "column\n");
  EXPECT_FALSE(std::filesystem::exists(Path("bad")));
}

// Everything in `dir` whose name begins with a dot: what a write left behind.
std::vector<std::string> HiddenFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().string());
  return names;
}

// Writes a study, then makes later ones fail in three ways: a folder in the way, a signal in the
// middle of writing and a full device. A different seed is used for the later runs, so any file
// that was replaced would show different bytes.
TEST_F(StudyCli, AFailedWriteOrASignalLeavesTheOldStudyWhole) {
  const std::string study =
      "$K study \"$D/study_trials.csv\" --x level --correct response --by subject,condition "
      "-e '#runs 99' ";
  ASSERT_EQ(Shell(study + "-e '#random_seed 1' -O out").status, 0);
  std::map<std::string, std::string> old;
  for (const char* name : {"params.csv", "thresholds.csv", "slopes.csv", "fits.csv",
                           "comparisons.csv"})
    old[name] = Slurp(Path(std::string("out/") + name));
  std::filesystem::remove(Path("out/blocks.csv"));
  // blocks.csv was not recorded above because this folder takes its place.
  std::filesystem::create_directory(Path("out/blocks.csv"));
  // A folder where a table goes is the user's: nothing is replaced.
  Proc r = Shell(study + "-e '#random_seed 2' -O out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kelvora: error: cannot write \"out/blocks.csv\": Is a directory\n");
  // From here on there is no blocks.csv, and the check at the end wants it still absent, which
  // shows that no failed run put its tables in place.
  std::filesystem::remove(Path("out/blocks.csv"));
  // Past the file-size limit (5 KiB: the comparisons, the last table, are larger than that
  // and every other table smaller) the kernel sends SIGXFSZ while the tables are written.
  r = Shell("ulimit -f 5; " + study + "-e '#random_seed 2' -O out");
  // 128 plus the signal number is how the shell reports a program ended by a signal.
  EXPECT_EQ(r.status, 128 + SIGXFSZ);
  // With standard output full the tables are not reported as written.
  const Proc full = Shell(study + "-e '#random_seed 2' --json > /dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err,
            "kelvora: error: cannot write standard output: No space left on device\n");
  for (const auto& [name, text] : old) EXPECT_EQ(Slurp(Path("out/" + name)), text) << name;
  EXPECT_FALSE(std::filesystem::exists(Path("out/blocks.csv")));
  // Compared with an empty list so that a failure prints the names of the files left over.
  EXPECT_EQ(HiddenFiles(Path("out")), std::vector<std::string>{});
}

// Two memory properties: a result larger than the permitted memory must be written piece by piece,
// and an input that really does not fit must end in a plain error.
TEST_F(StudyCli, ComparisonsLargerThanTheMemoryAllowedAreWrittenInFull) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers hold far more memory than the bound";
#endif
  // 660 groups: 217,470 pairs of two rows each, some 35 MB of comparisons, written by a
  // program that never holds more than 30 MB (some 17 MB of it the program and its groups'
  // runs, on one thread or eight). The peak resident size is measured, not limited: a limit of
  // address space would count each thread's stack and each of the allocator's arenas
  // (reserved 64 MB at a time), which depend on how many threads start and when.
  {
    // The block around this stream closes it, so the file is complete before the study reads it.
    std::ofstream table(Path("many.csv"));
    table << "g,x,k,n\n";
    // The correct counts run from 7 + 3 + 0 = 10 to 7 + 9 + 4 = 20, so they never exceed the 20
    // trials of each row.
    for (int g = 0; g < 660; ++g)
      for (int x = 1; x <= 3; ++x)
        table << "g" << g << "," << x << "," << 7 + 3 * x + g % 5 << ",20\n";
  }
  const long boundKiB = 30000;
  const std::string study = " --x x --correct k --trials n --by g -e '#n_intervals 2' "
                            "-e '#runs 9' -e '#cuts 0.5' -e '#conf 0.159 0.841' "
                            "-e '#random_seed 1' -j 1 -O out";
  long peakKiB = 0;
  const Proc r = Shell("$K study many.csv" + study, &peakKiB);
  ASSERT_EQ(r.status, 0) << r.err;
  // Without this the memory check would prove little: the file must exceed 30000 * 1024 =
  // 30,720,000 bytes, more than the program may hold at once.
  EXPECT_GT(std::filesystem::file_size(Path("out/comparisons.csv")), boundKiB * 1024u);
  EXPECT_LT(peakKiB, boundKiB);
  const Table head = Csv("out/fits.csv");
  EXPECT_EQ(head.rows(), 660u);
  size_t lines = 0;
  std::ifstream in(Path("out/comparisons.csv"));
  // Counted line by line, so the large file is not loaded into the test program.
  for (std::string line; std::getline(in, line);) ++lines;
  // One header line and two rows, a threshold and a slope at the single cut, for each of 660 * 659
  // / 2 = 217,470 pairs: 434,941 lines.
  EXPECT_EQ(lines, 1 + 660 * 659 / 2 * 2u);

  // Memory that runs out is an error that says what the program was doing: here a field
  // larger than all the address space allowed, read before any thread starts.
  std::ofstream(Path("huge.csv")) << "g,x,k,n\n\"" << std::string(40 << 20, 'a') << "\",1,1,1\n";
  // The limit is set inside the command's subshell and so holds for this run alone.
  const Proc huge = Shell("ulimit -v " + std::to_string(boundKiB) + "; $K study huge.csv" + study);
  EXPECT_EQ(huge.status, 1);
  EXPECT_EQ(huge.err, "kelvora: error: out of memory while reading the table\n");
}

// The names and bytes of every file in a folder.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename().string()] = Slurp(entry.path().string());
  return files;
}

// Splits a study into four parts, merges them and requires the same files, JSON and summary as
// from one undivided run. The seed is given because all parts must belong to the same study.
TEST_F(StudyCli, PartsMergedWriteWhatOneRunWrites) {
  // Groups, and the joint fits of each subject's conditions (three units in four parts).
  const std::string studies[] = {
      "$K study \"$D/study_trials.csv\" --x level --correct response --by subject,condition "
      "-e '#runs 29' -e '#random_seed 8' ",
      "$K study \"$D/study_trials.csv\" --x level --correct response --by subject "
      "--conditions condition --model lambda=shared --compare alpha=shared -e '#runs 9' "
      "-e '#random_seed 8' "};
  for (const std::string& study : studies) {
    SCOPED_TRACE(study);
    // Both studies use the same folder names, so parts and tables of the first have to go before
    // the second starts.
    ASSERT_EQ(Shell("rm -rf a b whole merged && " + study + "-O whole --summary > whole.txt")
                  .status, 0);
    ASSERT_EQ(Shell(study + "--json > whole.json").status, 0);
    // Four parts as the tasks of a job array run them, in two folders, one on two threads.
    for (const char* part : {"3/4 -O a", "1/4 -O a -j 2", "4/4 -O b", "2/4 -O b"}) {
      const Proc r = Shell(study + "--part " + part);
      ASSERT_EQ(r.status, 0) << r.err;
      // A part prints nothing, neither results nor messages.
      EXPECT_EQ(r.out + r.err, "");
    }
    // The first merge names folders only; the second mixes single part files with a folder, in
    // another order. Neither may matter to the result.
    const Proc merged = Shell(
        "$K merge a b -O merged --summary > merged.txt && "
        "$K merge b/part-4-of-4.kelvora a b/part-2-of-4.kelvora --json > merged.json");
    ASSERT_EQ(merged.status, 0) << merged.err;
    const auto whole = Files(Path("whole"));
    // Keeps the comparison below from passing on two nearly empty folders.
    EXPECT_GE(whole.size(), 6u);
    EXPECT_EQ(Files(Path("merged")), whole);
    EXPECT_EQ(Slurp(Path("merged.json")), Slurp(Path("whole.json")));
    EXPECT_EQ(Slurp(Path("merged.txt")), Slurp(Path("whole.txt")));
  }

  // A coverage check likewise: its table, its JSON and its CSV files.
  const std::string check = "$K coverage \"$D/../../examples/2afc_bootstrap.job\" -e '#runs 19' "
                            "--experiments 10 -j 2 ";
  // The undivided check writes its table, its JSON and its CSV files as the reference for the
  // merged one.
  ASSERT_EQ(Shell(check + "-O cwhole > cwhole.txt && " + check + "--json > cwhole.json").status, 0);
  for (const char* part : {"2/3", "3/3", "1/3"})
    ASSERT_EQ(Shell(check + "--part " + part + " -O c").status, 0) << part;
  const Proc cmerged = Shell("$K merge c -O cmerged > cmerged.txt && $K merge c --json > cmerged.json");
  ASSERT_EQ(cmerged.status, 0) << cmerged.err;
  EXPECT_EQ(Slurp(Path("cmerged.txt")), Slurp(Path("cwhole.txt")));
  EXPECT_EQ(Slurp(Path("cmerged.json")), Slurp(Path("cwhole.json")));
  EXPECT_EQ(Files(Path("cmerged")), Files(Path("cwhole")));
}

// Prepares sets of parts that are incomplete, duplicated or of different kinds, and expects each
// merge to say exactly which part is at fault.
TEST_F(StudyCli, MergeRefusesPartsThatDoNotMakeOneRunAndWritesNothing) {
  const std::string study =
      "$K study \"$D/study_trials.csv\" --x level --correct response --by subject "
      "-e '#runs 9' -e '#random_seed 8' ";
  // Folder a gets parts 1 and 2, b gets part 3 and c a second copy of part 2. So a alone is
  // incomplete, and a, b and c together are complete but hold one part twice.
  for (const char* part : {"1/3 -O a", "2/3 -O a", "3/3 -O b", "2/3 -O c"})
    ASSERT_EQ(Shell(study + "--part " + part).status, 0) << part;
  ASSERT_EQ(Shell("$K coverage \"$D/../../examples/2afc_bootstrap.job\" -e '#runs 9' "
                  "--experiments 2 --part 1/1 -O cov").status, 0);
  ASSERT_EQ(Shell("mkdir empty").status, 0);
  // The first folder named decides what kind of run is expected: in "a cov" the coverage part is
  // the wrong one, in "cov a" the study part is.
  const struct {
    std::string command;
    int status;
    std::string err;
  } cases[] = {
      {"$K merge a -O out", 1, "kelvora: error: part 3 of 3 is missing\n"},
      {"$K merge a b c -O out", 1,
       "kelvora: error: part 2 of 3 is given twice: a/part-2-of-3.kelvora and "
       "c/part-2-of-3.kelvora\n"},
      {"$K merge a cov -O out", 1,
       "kelvora: error: cov/part-1-of-1.kelvora is a part of a coverage check, not of a study\n"},
      {"$K merge cov a -O out", 1,
       "kelvora: error: a/part-1-of-3.kelvora is a part of a study, not of a coverage check\n"},
      {"$K merge empty -O out", 1,
       "kelvora: error: \"empty\" holds no part (part-K-of-N.kelvora, as --part writes them)\n"},
      {"$K merge nothing -O out", 1,
       "kelvora: error: cannot read \"nothing\": No such file or directory\n"},
      {"$K study \"$D/study_trials.csv\" --x level --correct response --part 1/2 -O out", 1,
       "kelvora: error: --part needs the study's seed, the same in every part: add -e "
       "'#random_seed S'\n"},
  };
  for (const auto& c : cases) {
    const Proc r = Shell(c.command);
    EXPECT_EQ(r.status, c.status) << c.command;
    EXPECT_EQ(r.err, c.err) << c.command;
    EXPECT_EQ(r.out, "");
    // No command in the list succeeds, so one shared folder name is enough to show that none of
    // them wrote anything.
    EXPECT_FALSE(std::filesystem::exists(Path("out"))) << c.command;
  }
  // Usage errors name the option.
  for (const char* usage : {"$K merge a", "$K merge", "$K study x.csv --x l --correct r --part 0/2 -O out",
                            "$K study x.csv --x l --correct r --part 1/2 --json",
                            "$K coverage x.job --part 3/2 -O out", "$K coverage x.job --part 1/2"}) {
    const Proc r = Shell(usage);
    EXPECT_EQ(r.status, 2) << usage << r.err;
  }
}

}  // namespace
}  // namespace kelvora::study
