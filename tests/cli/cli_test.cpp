// The command-line program run as a user runs it: a subprocess on real files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "engine/entry.h"
#include "engine/version.h"
#include "host/embedded/embedded.h"
#include "jobs/job_file.h"
#include "jobs/run_job.h"
#include "prefs/batch.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

// Each example must run, exit with 0 and give a file that the batch reader can read back. The
// thresholds field is the number of values expected under TH.EST.
TEST_F(CliTest, ExamplesRunAndTheirResultsReadBack) {
  struct Row {
    const char* job;
    std::vector<const char*> entries;
    size_t thresholds;
  } rows[] = {
      {"2afc_bootstrap.job", {"EST", "SIM", "FIT.LIMS", "TH.LIMS", "SL.EST", "GOF.CPE"}, 3},
      {"yesno_lapse.job", {"EST", "FIT.EST", "TH.QUANT"}, 3},
      {"percent_xyn.job", {"EST", "TH.LIMS"}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.job);
    const Proc r = Shell("$K -o results.txt '" + kExamples + row.job + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("random seed:"), std::string::npos) << "console text goes to stderr";
    // The file spells its names in lower case, such as "#est", but the batch reader returns them
    // in upper case, hence the spelling of the keys.
    const auto results = ReadResults(Path("results.txt"));
    for (const char* entry : row.entries) EXPECT_TRUE(results.count(entry)) << entry;
    EXPECT_EQ(results.at("EST").size(), 4u);
    EXPECT_EQ(results.at("TH.EST").size(), row.thresholds);
  }
}

// Compares the program with a direct call of the engine on the same job text, bit for bit.
TEST_F(CliTest, SameBitsAsTheEngineCalledDirectly) {
  const std::string job = Slurp(kExamples + "2afc_bootstrap.job");
  const Proc r = Shell("$K --json '" + kExamples + "2afc_bootstrap.job' > r.json");
  ASSERT_EQ(r.status, 0) << r.err;
  // 17 significant digits are enough to give every double back exactly when it is read, so going
  // through text loses nothing.
  const Proc text = Shell("$K -e '#write_format %.17g' '" + kExamples +
                         "2afc_bootstrap.job' > r.txt");
  ASSERT_EQ(text.status, 0) << text.err;
  const auto fromCli = ReadResults(Path("r.txt"));

  // The engine also writes results as workspace variables. Clearing first makes sure that th.lims,
  // read below, comes from this call.
  embedded::clearWorkspace();
  embedded::setConsoleSink(nullptr);
  mxArray* prefs = embedded::makeString(job);
  embedded::CallResult call = embedded::call(mexFunction, {prefs}, 5);
  mxDestroyArray(prefs);
  ASSERT_FALSE(call.failed) << call.error;
  // In the order of the five outputs requested above.
  const char* names[] = {"EST", "STATS", "SIM", "SIMSTATS", "LDOT"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    const std::vector<double> direct = embedded::values(call.outputs[i]);
    const std::vector<double>& cli = fromCli.at(names[i]);
    ASSERT_EQ(cli.size(), direct.size());
    // The text holds rows one after the other; the host array is column-major.
    const size_t rows = embedded::dims(call.outputs[i])[0];
    // An empty result has 0 rows; the check avoids dividing by it.
    const size_t cols = rows ? direct.size() / rows : 0;
    // In a 2-by-3 result, row 0 column 1 is cli[1] but direct[2]. The bytes are compared because
    // == would treat 0 and -0 as equal and a NaN as different from itself.
    for (size_t a = 0; a < rows; ++a)
      for (size_t b = 0; b < cols; ++b)
        ASSERT_EQ(std::memcmp(&cli[a * cols + b], &direct[a + b * rows], sizeof(double)), 0)
            << "row " << a << " column " << b;
  }
  // The limits are not among the five outputs, so they are taken from the variable that the job
  // writes.
  const std::vector<double> lims = embedded::values(embedded::variable("th.lims"));
  ASSERT_EQ(fromCli.at("TH.LIMS").size(), lims.size());
  embedded::clearWorkspace();

  // An independent parser checks that the whole file is well-formed JSON; the search below then
  // looks for one nested result.
  const Proc parsed = Shell("python3 -m json.tool r.json > /dev/null");
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  const std::string json = Slurp(Path("r.json"));
  EXPECT_NE(json.find("\"th.lims\": [["), std::string::npos);
}

// Takes the format at run time and must get one with a single conversion for a double. Longer
// output would be cut to 511 characters.
std::string Printf(const std::string& format, double v) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format.c_str(), v);
  return buffer;
}

// The results as text and JSON, printed value by value with snprintf.
std::string PrintfText(const jobs::JobOutcome& outcome) {
  std::string text;
  // A result's own format goes before the one of the job. The data is stored by columns, so in a
  // 2-by-3 result row 0 column 1 is data[2], while the text goes row by row with tabs between
  // values and a newline after the last.
  for (const jobs::NamedArray& r : outcome.results) {
    text += "#" + r.name + "\n";
    for (size_t i = 0; i < r.rows; ++i)
      for (size_t j = 0; j < r.cols; ++j)
        text += Printf(r.format.empty() ? outcome.format : r.format, r.data[i + j * r.rows]) +
                (j + 1 < r.cols ? "\t" : "\n");
  }
  return text;
}

// Builds the expected JSON: one array of rows for each result. A 1-by-2 result est holding 1 and 2
// gives "est": [[1, 2]]. Numbers use %.17g whatever format the job sets.
std::string PrintfJson(const jobs::JobOutcome& outcome) {
  std::string text = "{";
  for (size_t k = 0; k < outcome.results.size(); ++k) {
    const jobs::NamedArray& r = outcome.results[k];
    text += (k > 0 ? ",\n \"" : "\n \"") + r.name + "\": [";
    for (size_t i = 0; i < r.rows; ++i) {
      text += i > 0 ? ", [" : "[";
      for (size_t j = 0; j < r.cols; ++j) {
        const double v = r.data[i + j * r.rows];
        text += j > 0 ? ", " : "";
        // JSON has no number for NaN or the infinities, so they are written as strings.
        text += std::isnan(v)   ? "\"NaN\""
                : std::isinf(v) ? (v > 0 ? "\"Inf\"" : "\"-Inf\"")
                                : Printf("%.17g", v);
      }
      text += "]";
    }
    text += "]";
  }
  return text + "\n}\n";
}

// Long results are formatted in parts on several threads: the text is still, character for
// character, what printing every value with snprintf in order gives.
TEST_F(CliTest, ResultsAreTheTextPrintfGivesThem) {
  // The empty string keeps the job's own format. The other two bring in a sign, zero padding, a
  // width, the # flag and a length modifier, which a formatter of one's own could easily treat
  // differently from snprintf.
  for (const char* format : {"", "#write_format %+010.4e", "#write_format %#.4lg"}) {
    SCOPED_TRACE(format);
    const std::string extra = std::string("#runs 2500\n#write_random_seed seed\n") + format;
    jobs::JobInput input;
    std::string error;
    // The newline in front makes the added options start on a line of their own, however the job
    // file ends.
    ASSERT_TRUE(jobs::LoadJobFile(kExamples + "2afc_bootstrap.job", "\n" + extra, &input, &error))
        << error;
    // This run and the two of the program must draw the same random numbers for the texts to
    // agree, so it matters that the job fixes its seed.
    const jobs::JobOutcome outcome = jobs::RunJob(input);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const std::string job = "'" + kExamples + "2afc_bootstrap.job' -e '" + extra + "'";
    const Proc text = Shell("$K -o r.txt " + job);
    ASSERT_EQ(text.status, 0) << text.err;
    // Compared inside EXPECT_TRUE, so a mismatch does not print both long texts.
    EXPECT_TRUE(Slurp(Path("r.txt")) == PrintfText(outcome));
    const Proc json = Shell("$K --json -o r.json " + job);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(Slurp(Path("r.json")) == PrintfJson(outcome));
  }
}

// An error of the job, unlike one of the command line, exits with 1. The results file must not
// exist afterwards, not even empty or half written.
TEST_F(CliTest, EngineErrorsExitOneWithTheMessageAndNoResultsFile) {
  struct Row {
    const char* name;
    const char* job;
    const char* message;
  } rows[] = {
      {"unknown key", "#shap Weibull\n#data\n1 20 20\n2 30 10\n", "Unrecognized option \"SHAP\""},
      {"no data", "#shape Weibull\n", "no data supplied!"},
      {"bad number", "#runs 1x\n#data\n1 20 20\n", "Bad numeric format in entry #1 of RUNS"},
      {"empty file", "", "no data supplied!"},
      {"two results under one name",
       "#runs 5\n#verbose false\n#write_th_est est\n#write_pa workspace\n#data\n1 20 20\n2 30 10\n",
       "two results would be written as \"workspace.est\": give one of them another name"},
  };
  // The rows share one folder, so a results file left by any of them would make the check fail for
  // the rows after it too.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Write("job.txt", row.job);
    const Proc r = Shell("$K -o out.txt job.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("kelvora: error: ") + row.message), std::string::npos)
        << r.err;
    EXPECT_FALSE(Exists(Path("out.txt")));
  }
  const Proc missing = Shell("$K -o out.txt no-such-job.txt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("kelvora: error: failed to open \"no-such-job.txt\""),
            std::string::npos);
}

// Status 2 is for a command line that makes no sense. No a.job exists here, and a missing job
// would exit with 1, so the arguments are judged before any file is opened.
TEST_F(CliTest, UsageErrorsExitTwo) {
  for (const char* args : {"", "-j 0 a.job", "--frobnicate x", "-o", "a b c", "-t extra"}) {
    SCOPED_TRACE(args);
    const Proc r = Shell(std::string("$K ") + args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: kelvora"), std::string::npos);
  }
  EXPECT_EQ(Shell("$K --help").status, 0);
  const Proc version = Shell("$K --version");
  EXPECT_EQ(version.out, "kelvora " KELVORA_VERSION "\n");
}

TEST_F(CliTest, StandardInputDataFileAndInlinePreferences) {
  const Proc fromStdin =
      Shell("printf '1 20 20\\n2 30 10\\n3 38 2\\n4 40 0\\n' | $K -e '#verbose false' -");
  ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
  // rfind with position 0 can match only at the very start, so this asks whether the output begins
  // with "#est".
  EXPECT_EQ(fromStdin.out.rfind("#est\n", 0), 0u);
  EXPECT_EQ(fromStdin.err, "") << "verbose false leaves nothing on stderr";

  Write("data.txt", "1 20 20\n2 30 10\n3 38 2\n4 40 0\n");
  Write("prefs.txt", "#shape Weibull\n#verbose false\n");
  // Numbers in one file and options in another must give the same text as one job that holds both,
  // here sent through standard input.
  const Proc split = Shell("$K -o r.txt data.txt prefs.txt");
  ASSERT_EQ(split.status, 0) << split.err;
  const Proc joined = Shell("(echo '#shape Weibull'; echo '#verbose false'; echo '#data';"
                           " cat data.txt) | $K -o j.txt -");
  ASSERT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(Slurp(Path("r.txt")), Slurp(Path("j.txt")));

  // The second row has only two numbers, so the file cannot be split into rows of three.
  Write("bad.txt", "1 20 20\n2 30\n");
  const Proc bad = Shell("$K bad.txt prefs.txt");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("must have three numbers per row"), std::string::npos) << bad.err;
}

TEST_F(CliTest, ManyJobsRunInWorkersAndOneBadJobSparesTheOthers) {
  const std::string good = "#verbose false\n#runs 20\n#random_seed 3\n#data\n1 20 20\n2 30 "
                           "10\n3 38 2\n4 40 0\n";
  Write("a.job", good);
  Write("b.job", "#shape nonsense\n#data\n1 20 20\n");
  Write("c.job", good + "#write_th th\n");
  mkdir(Path("out").c_str(), 0755);
  // The three jobs go to two workers. Each good one writes its results to out/ under its own name
  // plus ".out", and standard output gets one line per job. One failure is enough for status 1.
  const Proc r = Shell("$K -j 2 -O out a.job b.job c.job");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("a.job: ok\n"), 0u) << r.out;
  EXPECT_NE(r.out.find("b.job: error: Unknown SHAPE \"nonsense\""), std::string::npos) << r.out;
  // This job comes after the bad one, so its success shows that the failure did not stop the
  // batch.
  EXPECT_NE(r.out.find("c.job: ok\n"), std::string::npos) << r.out;
  EXPECT_TRUE(Exists(Path("out/a.job.out")));
  EXPECT_FALSE(Exists(Path("out/b.job.out")));
  EXPECT_EQ(ReadResults(Path("out/c.job.out")).at("TH.EST").size(), 3u);
  // The same job alone gives the same file.
  ASSERT_EQ(Shell("$K -o alone.out a.job").status, 0);
  // The job fixes its seed, so a run in a worker and a run alone must match character for
  // character.
  EXPECT_EQ(Slurp(Path("alone.out")), Slurp(Path("out/a.job.out")));
}

// An estimate on a bound of its prior that an option widens is warned of on standard error,
// as the engine's warnings are, and in a worker's log; the results are those of the job.
TEST_F(CliTest, AnEstimateOnABoundOfItsPriorIsWarnedOf) {
  Write("lapse.job", "#verbose false\n#n_intervals 2\n#shape Weibull\n#data\n"
                     "1 14 20\n2 15 20\n3 16 20\n4 17 20\n5 17 20\n6 17 20\n");
  const std::string warning = "Warning: lambda = 0.05 is on the upper bound 0.05 of its prior: "
                              "#lambda_limits or #lambda_prior widens it\n";
  const Proc alone = Shell("$K -o alone.out lapse.job");
  ASSERT_EQ(alone.status, 0) << alone.err;
  // The comparison is exact: with verbose off, the warning must be all there is on standard error.
  EXPECT_EQ(alone.err, warning);
  const Proc summary = Shell("$K --summary lapse.job");
  ASSERT_EQ(summary.status, 0) << summary.err;
  EXPECT_EQ(summary.err, warning);
  // The summary repeats the warning on standard output, indented and without the word Warning in
  // front.
  EXPECT_NE(summary.out.find("\n  lambda = 0.05 is on the upper bound 0.05 of its prior"),
            std::string::npos) << summary.out;
  mkdir(Path("out").c_str(), 0755);
  // Even a single job goes through a worker here. Its standard error ends up in out/lapse.job.log
  // instead of on the caller's.
  const Proc many = Shell("$K -j 1 -O out lapse.job");
  ASSERT_EQ(many.status, 0) << many.out;
  EXPECT_EQ(Slurp(Path("out/lapse.job.log")), warning);
  EXPECT_EQ(Slurp(Path("out/lapse.job.out")), Slurp(Path("alone.out")));
  // Widened, the prior no longer holds it: no warning.
  const Proc wide = Shell("$K -e '#lambda_limits 0 0.5' -o wide.out lapse.job");
  ASSERT_EQ(wide.status, 0) << wide.err;
  EXPECT_EQ(wide.err, "");
}

// Jobs without a seed started at the same moment get different seeds, and the seed each one
// reports (printed with every digit) gives its run again.
TEST_F(CliTest, SeedlessJobsStartedTogetherDifferAndTheirSeedsReproduceThem) {
  const std::string job = "#verbose false\n#runs 30\n#write_random_seed seed\n#data\n1 20 20\n"
                          "2 30 10\n3 38 2\n4 40 0\n";
  std::string names;
  for (int i = 1; i <= 6; ++i) {
    Write("s" + std::to_string(i) + ".job", job);
    names += " s" + std::to_string(i) + ".job";
  }
  mkdir(Path("out").c_str(), 0755);
  // Six workers for six jobs, so all of them can start at once. That is the case in which a seed
  // taken from a coarse clock would repeat.
  ASSERT_EQ(Shell("$K -j 6 --json -O out" + names).status, 0);
  std::vector<std::string> outputs;
  for (int i = 1; i <= 6; ++i) {
    const std::string name = "s" + std::to_string(i) + ".job";
    const std::string json = Slurp(Path("out/" + name + ".out"));
    // Each result is compared with all those before it, 15 pairs in total.
    for (const std::string& other : outputs) EXPECT_NE(json, other) << name;
    outputs.push_back(json);

    const size_t at = json.find("\"seed\": [[");
    ASSERT_NE(at, std::string::npos) << json;
    // The searched text is 10 characters long, so the number starts at at + 10 and runs up to the
    // next bracket: "seed": [[123]] gives 123.
    const std::string seed = json.substr(at + 10, json.find(']', at) - at - 10);
    // The job sets no seed of its own, so the one given here decides the run. Equal JSON means
    // that every simulated value came back too.
    ASSERT_EQ(Shell("$K --json -e '#random_seed " + seed + "' -o again.out " + name).status, 0);
    EXPECT_EQ(Slurp(Path("again.out")), json) << name << " with seed " << seed;
    // Text output keeps every digit of the seed, whatever the job's format.
    const Proc text = Shell("$K -e '#random_seed " + seed + "' " + name);
    ASSERT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("#seed\n" + seed + "\n"), std::string::npos) << text.out;
  }
}

TEST_F(CliTest, SummaryOnRequestAndByDefaultAtATerminal) {
  const std::string job = "'" + kExamples + "2afc_bootstrap.job'";
  const Proc asked = Shell("$K --summary " + job);
  ASSERT_EQ(asked.status, 0) << asked.err;
  EXPECT_EQ(asked.out.find("Weibull fit to 8 blocks (400 trials)\n"), 0u) << asked.out;
  EXPECT_NE(asked.out.find("  0.5        2.8014"), std::string::npos) << asked.out;
  // The hint tells a user at a terminal about the other forms of output; whoever asked for the
  // summary does not get it.
  EXPECT_EQ(asked.out.find("Every result:"), std::string::npos) << "the hint is for the default";
  ASSERT_EQ(Shell("$K --summary -o summary.txt " + job).status, 0);
  EXPECT_EQ(Slurp(Path("summary.txt")), asked.out);

  // Piped, the results stay batch text; at a terminal the summary and the hint come instead.
  EXPECT_EQ(Shell("$K " + job).out.rfind("#est\n", 0), 0u);
  if (Shell("command -v script").status != 0) GTEST_SKIP() << "script (util-linux) missing";
  // script runs the command on a pseudo-terminal, and -e passes its exit status on. The console
  // text is dropped inside, as it would otherwise share the terminal with the summary. A terminal
  // turns newlines into carriage return and newline, so the checks below search for text within
  // one line.
  const Proc terminal = Shell("script -qec \"$K " + job + " 2>/dev/null\" /dev/null");
  ASSERT_EQ(terminal.status, 0) << terminal.err;
  EXPECT_NE(terminal.out.find("Weibull fit to 8 blocks (400 trials)"), std::string::npos)
      << terminal.out;
  EXPECT_NE(terminal.out.find("Every result: add -o FILE (batch text) or --json; "
                              "docs/results.md explains each one."),
            std::string::npos)
      << terminal.out;
  // A named file decides the form, even at a terminal: it gets batch text, and nothing is printed.
  const Proc toFile = Shell("script -qec \"$K -o r.txt " + job + " 2>/dev/null\" /dev/null");
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(Slurp(Path("r.txt")).rfind("#est\n", 0), 0u);
  const Proc json = Shell("script -qec \"$K --json " + job + " 2>/dev/null\" /dev/null");
  EXPECT_EQ(json.out.rfind("{", 0), 0u) << json.out;

  // A summary goes with neither JSON nor several jobs. Both are refused as errors of usage, with a
  // message that names the option.
  for (const char* args : {"--summary --json a.job", "--summary -j 2 a.job b.job"}) {
    const Proc r = Shell(std::string("$K ") + args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("--summary"), std::string::npos) << r.err;
  }
}

TEST_F(CliTest, HelpOnEveryOptionAndOnOne) {
  const Proc all = Shell("$K --help-options");
  ASSERT_EQ(all.status, 0);
  for (const char* entry : {"  #shape NAME ", "  #write_th [-a] NAME ", "  #data_wrong W1 W2 ...",
                            "  lims   levels rows  BCa confidence limits"})
    EXPECT_NE(all.out.find(entry), std::string::npos) << entry << "\n" << all.out;

  // The name may have its # and any mix of cases. The quotes are needed because the shell would
  // take an unquoted # as the start of a comment.
  const Proc one = Shell("$K --help-option '#N_Intervals'");
  ASSERT_EQ(one.status, 0);
  EXPECT_EQ(one.out.rfind("#n_intervals N\n", 0), 0u) << one.out;
  EXPECT_NE(one.out.find("  default:  2\n"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("  example:\n    #n_intervals 4\n"), std::string::npos) << one.out;
  const Proc member = Shell("$K --help-option write_sl_quant");
  EXPECT_EQ(member.out.rfind("#write_sl_quant [-a] NAME\n  the member quant of #write_sl alone", 0),
            0u)
      << member.out;

  const Proc unknown = Shell("$K --help-option shap");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "kelvora: there is no option #shap (kelvora --help-options lists them all)\n");
  EXPECT_EQ(Shell("$K --help-option").status, 2);
}

TEST_F(CliTest, GnuParallelRunsIndependentJobFiles) {
  if (Shell("command -v parallel").status != 0) GTEST_SKIP() << "GNU parallel not installed";
  for (int i = 1; i <= 4; ++i)
    Write("job" + std::to_string(i) + ".job",
          "#verbose false\n#runs 10\n#random_seed " + std::to_string(i) +
              "\n#data\n1 20 20\n2 30 10\n3 38 2\n4 40 0\n");
  // Here the workers are separate processes started from outside: {} stands for one job file, so
  // each process has its own input and its own output.
  const Proc r = Shell("parallel --will-cite -j 2 \"$K\" -o {}.out {} ::: job*.job");
  ASSERT_EQ(r.status, 0) << r.err;
  for (int i = 1; i <= 4; ++i) {
    const auto results = ReadResults(Path("job" + std::to_string(i) + ".job.out"));
    // 10 simulated runs of 4 parameters each make 40 values.
    EXPECT_EQ(results.at("SIM").size(), 40u) << i;
  }
}

TEST_F(CliTest, CoverageWritesItsTablesAndRefusesBadUse) {
  const std::string job = kExamples + "2afc_bootstrap.job";
  // The options set the size of the check: 4 experiments on 2 workers with 49 bootstrap runs each.
  // No folder is made beforehand, so the program has to create cov itself.
  const Proc r = Shell("$K coverage '" + job + "' --experiments 4 -j 2 -e '#runs 49' -O cov");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("coverage check: 4 experiments"), std::string::npos) << r.out;
  const std::string csv = Slurp(Path("cov/coverage.csv"));
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "quantity,cut,kind,lower_level,upper_level,experiments,coverage,below,above,nan,"
            "coverage_se");
  EXPECT_NE(csv.find("\nthreshold,0.5,bca,0.159,0.841,"), std::string::npos) << csv;
  // A parameter such as alpha belongs to no cut, so that field stays empty and two commas follow
  // each other.
  EXPECT_NE(csv.find("\nalpha,,percentile,0.023,0.977,"), std::string::npos) << csv;
  const std::string estimates = Slurp(Path("cov/estimates.csv"));
  EXPECT_EQ(estimates.substr(0, estimates.find('\n')), "quantity,cut,truth,mean,bias,rmse");

  const Proc json = Shell("$K coverage '" + job + "' --experiments 2 -e '#runs 19' --json");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.rfind("{\"experiments\": 2, \"failed\": ", 0), 0u) << json.out;

  // Status 2 marks a command line that is refused, status 1 a check that was started and failed.
  // On Linux, writing to /dev/full fails as if the disk were full, and as a folder it fails
  // because it is a device.
  const struct {
    std::string args;
    int status;
    std::string message;
  } bad[] = {
      {"", 2, "no job given"},
      {"'" + job + "' --json -O d", 2, "-O and --json cannot be used together"},
      {"'" + job + "' --experiments 0", 2, "--experiments needs a number"},
      {"'" + job + "' -e '#shape nonsense'", 1, "kelvora: error: "},
      {"missing.job", 1, "kelvora: error: "},
      {"'" + job + "' --experiments 2 -e '#runs 9' > /dev/full", 1,
       "kelvora: error: cannot write standard output: No space left on device\n"},
      {"'" + job + "' --experiments 2 -e '#runs 9' --json > /dev/full", 1,
       "kelvora: error: cannot write standard output: No space left on device\n"},
      {"'" + job + "' --experiments 2 -e '#runs 9' -O /dev/full", 1,
       "kelvora: error: cannot create the directory \"/dev/full\": Not a directory\n"},
  };
  for (const auto& b : bad) {
    // A redirection within the arguments takes effect before the one that Shell puts around the
    // command, so p.out stays empty in those rows as well.
    const Proc p = Shell("$K coverage " + b.args);
    EXPECT_EQ(p.status, b.status) << b.args;
    EXPECT_NE(p.err.find(b.message), std::string::npos) << p.err;
    EXPECT_EQ(p.out, "") << b.args;
  }
  // -O d stood next to --json, which is refused before the folder is made.
  EXPECT_FALSE(Exists(Path("d")));
}

}  // namespace
}  // namespace kelvora

namespace kelvora {
namespace {

TEST_F(CliTest, JobFileDataBlockDoesNotCountAgainstTheLimitOnOptions) {
  // 600 blocks of data: far more text than the options may hold.
  std::string data;
  for (int i = 0; i < 600; ++i) {
    // The levels run from 1 to 4.5 and repeat every 8 blocks; the i % 3 below varies the counts at
    // one level. The number right stays between 20 and 36, so the rest of the 40 trials is at
    // least 4.
    const double x = 1 + (i % 8) * 0.5;
    const int right = 20 + (i % 8) * 2 + i % 3;
    data += std::to_string(x) + " " + std::to_string(right) + " " + std::to_string(40 - right) + "\n";
  }
  // Guards the test itself: the rows come to 8800 characters, and with fewer than the limit the
  // test would prove nothing.
  ASSERT_GT(data.size(), 8192u);
  const std::string options = "#shape Weibull\n#n_intervals 2\n#runs 10\n#random_seed 5\n#verbose false\n";
  // An option follows the data, so the reader must also find the end of the block and go on with
  // the options after it.
  Write("big.job", options + "#data\n" + data + "#write_th th\n");
  Write("data.txt", data);
  Write("prefs.txt", options + "#write_th th\n");
  const Proc job = Shell("$K -e '#write_format %.17g' -o job.out big.job");
  ASSERT_EQ(job.status, 0) << job.err;
  const Proc split = Shell("$K -e '#write_format %.17g' -o split.out data.txt prefs.txt");
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(Slurp(Path("job.out")), Slurp(Path("split.out")));
  // Bare numbers are all data, however many.
  Write("bare.job", data);
  EXPECT_EQ(Shell("$K -e '#runs 0' bare.job").status, 0);

  // The options alone still may not exceed the limit.
  std::string longOptions = "#runs 0\n";
  while (longOptions.size() <= 8192) longOptions += "# " + std::string(60, 'c') + "\n";
  // The filler adds 63 characters a line and stops at 8198, just over the limit. The short data
  // block after it does not count.
  Write("long.job", longOptions + "#data\n1 20 20\n2 30 10\n");
  const Proc refused = Shell("$K long.job");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "kelvora: error: job file \"long.job\" is too big: more than 8192 "
                         "characters besides its #DATA block\n");
}

// A system that cannot start the helper threads ends the job with an error that says so, not
// with an abort. A thread's stack, as large as the stack limit, is reserved in the address
// space when the thread starts: with a stack limit of 1 GiB and 512 MiB of address space no
// helper starts, while the job on one thread (some 20 MB) runs, on any machine and under any
// load.
TEST_F(CliTest, HelperThreadsThatCannotStartAreAnError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limits";
#endif
  const std::string job = "'" + kExamples + "2afc_bootstrap.job' -e '#runs 300' -o /dev/null";
  // ulimit counts in KiB here. The limits hold for the shell that Shell starts and for the program
  // run from it, not for the test.
  const std::string limits = "ulimit -s 1048576 && ulimit -v 524288 && ";
  // The control: under the same limits the job on one thread must succeed, so the failures below
  // come from the helper threads alone.
  const Proc one = Shell(limits + "$K -e '#threads 1' " + job);
  ASSERT_EQ(one.status, 0) << one.err;
  for (const char* threads : {"2", "8"}) {
    SCOPED_TRACE(threads);
    const Proc r = Shell(limits + "$K -e '#threads " + threads + "' " + job);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string message =
        "kelvora: error: cannot start a helper thread (the system has no more)\n";
    // Checked first, because with a shorter text the subtraction in the next line would wrap
    // around and substr would throw.
    ASSERT_GE(r.err.size(), message.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message);  // after the console text
  }
}

TEST_F(CliTest, NulByteInTheOptionsIsRefused) {
  // The length is given because a string built from the bare literal would end at the NUL. "#shape
  // Wei" has 10 characters, so the NUL is number 11, counted from 1 as in the message.
  Write("nul.job", std::string("#shape Wei\0zzzz\n#data\n1 20 20\n2 30 10\n", 38));
  const Proc r = Shell("$K -o out nul.job");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kelvora: error: the preference text holds a NUL byte (character 11)\n");
}

}  // namespace
}  // namespace kelvora
