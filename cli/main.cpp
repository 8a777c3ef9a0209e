// kelvora: fit psychometric functions and bootstrap their confidence limits from the shell.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/coverage_command.h"
#include "cli/job.h"
#include "cli/merge_command.h"
#include "cli/out_of_memory.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/study_command.h"
#include "cli/workers.h"
#include "engine/entry.h"
#include "jobs/option_help.h"
#include "jobs/summary.h"

namespace {

// Printed to standard output for --help and to standard error after a usage error. The exit
// statuses it promises are kept by Usage (2), the error paths of Main (1) and the handlers in main
// (1).
const char kUsage[] =
    "usage: kelvora [options] JOB            run a job file (options and #DATA; - for stdin)\n"
    "       kelvora [options] DATA PREFS     three-column data file with a preference file\n"
    "       kelvora -j N [options] JOB...    many jobs, N worker processes at once\n"
    "       kelvora -t                       run the self test\n"
    "       kelvora study TABLE ...          fit every group of a table (kelvora study --help)\n"
    "       kelvora coverage JOB [...]       coverage check of a design (kelvora coverage --help)\n"
    "       kelvora merge DIR...             join the parts of a study or a coverage check\n"
    "\n"
    "options:\n"
    "  -e TEXT     add preference text (e.g. -e '#runs 999'); may be repeated\n"
    "  -o FILE     write the results to FILE instead of standard output\n"
    "  -O DIR      with -j: write JOB.out and JOB.log into DIR (created if missing)\n"
    "  -j N        run jobs in N worker processes (default: the number of cores)\n"
    "  --json      write the results as one JSON object\n"
    "  --summary   print a readable summary instead of the results (the default when\n"
    "              standard output is a terminal and neither -o nor --json is given)\n"
    "  --help      show this text\n"
    "  --help-options      every option of a job, with its value, default and meaning\n"
    "  --help-option KEY   one option (e.g. shape, write_th_lims) with an example\n"
    "  --version   show the engine version\n"
    "\n"
    "Results are written as batch text, one entry per result: \"#name\" and its rows. The\n"
    "five outputs are est, stats, sim, simstats and ldot; workspace results follow under the\n"
    "names of their WRITE_ options. The engine's console text and warnings go to standard\n"
    "error. Exit status: 0 success, 1 engine error, 2 usage error.\n";

// Returns the exit status for a usage error, so that callers can write `return Usage(...)`. A null
// message prints the usage text alone.
int Usage(const char* message) {
  if (message != nullptr) std::fprintf(stderr, "kelvora: %s\n", message);
  std::fputs(kUsage, stderr);
  return 2;
}

// Where the readable summary leaves off: every result is one option away.
const char kAllResults[] =
    "\nEvery result: add -o FILE (batch text) or --json; docs/results.md explains each one.\n";

// Runs the job and writes its summary; the exit status.
int RunWithSummary(const kelvora::cli::JobRequest& request, const std::string& outFile,
                   bool hint) {
  using namespace kelvora;
  // Reading and running are separate steps here, unlike in cli::RunJob, because the summary needs
  // keys added to the input in between.
  jobs::JobInput input;
  std::string error;
  if (!cli::ReadJobInput(request, &input, &error)) {
    std::fprintf(stderr, "kelvora: error: %s\n", error.c_str());
    return 1;
  }
  // This has to come before the run, since it changes the input; what it returns is handed to
  // SummaryText afterwards, together with the outcome.
  const jobs::SummaryRequest summary = jobs::AddSummaryKeys(&input);
  cli::EnableProgress();
  // The phrase given to While is worded to complete the message "out of memory while ..." that
  // main prints.
  const jobs::JobOutcome outcome = cli::While("running the job", [&] { return jobs::RunJob(input); });
  // Progress ends before the outcome is looked at, so the error message and the summary are both
  // printed after it.
  cli::EndProgress();
  if (!outcome.ok) {
    std::fprintf(stderr, "kelvora: error: %s\n", outcome.error.c_str());
    return 1;
  }
  const bool written = cli::While("writing the summary", [&] {
    // The text is built inside While too, so running out of memory here counts as writing the
    // summary and not as running the job.
    std::string text = jobs::SummaryText(outcome, summary);
    if (hint) text += kAllResults;
    return cli::WriteTextOutput(text, outFile, &error);
  });
  if (!written) {
    std::fprintf(stderr, "kelvora: error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// sysconf gives -1 when the number is not known; one core is assumed then, so the result is at
// least 1.
unsigned Cores() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

}  // namespace

int Main(int argc, char** argv) {
  using namespace kelvora::cli;
  // A command is recognised only as the first argument, and it receives the arguments from its own
  // name on, as if it were a program. A job file called "study" can still be run as ./study.
  if (argc > 1 && std::strcmp(argv[1], "study") == 0) return RunStudyCommand(argc - 1, argv + 1);
  if (argc > 1 && std::strcmp(argv[1], "coverage") == 0)
    return CoverageCommand(argc - 1, argv + 1, Cores());
  if (argc > 1 && std::strcmp(argv[1], "merge") == 0) return MergeCommand(argc - 1, argv + 1);
  std::vector<std::string> positional;
  std::vector<std::string> extra;
  std::string outFile;
  std::string outDir;
  bool json = false;
  bool summary = false;
  bool many = false;
  bool selfTest = false;
  unsigned parallel = Cores();

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the argument after the option and moves `i` onto it, so the loop does not read it
    // again as an option or a job. It is taken even when it starts with a dash; null means that
    // the option came last.
    auto value = [&](const char* option) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)option;
      return argv[++i];
    };
    // The help and version options act as soon as they are met: a mistake in an earlier argument
    // is reported first, one in a later argument is not noticed.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--help-options") {
      std::fputs(kelvora::jobs::OptionsHelpText().c_str(), stdout);
      return 0;
    } else if (arg == "--help-option") {
      const char* key = value(arg.c_str());
      if (key == nullptr) return Usage("option --help-option needs a key");
      // An empty text is the sign for an unknown key, which counts as a usage error.
      const std::string text = kelvora::jobs::OptionHelpText(key);
      if (text.empty()) {
        std::fprintf(stderr,
                     "kelvora: there is no option #%s (kelvora --help-options lists them all)\n",
                     key);
        return 2;
      }
      std::fputs(text.c_str(), stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("kelvora %s\n", kelvora::kEngineVersion);
      return 0;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--summary") {
      summary = true;
    } else if (arg == "-t") {
      selfTest = true;
    } else if (arg == "-e" || arg == "-o" || arg == "-O" || arg == "-j") {
      // The four options with a value share this check. Repeating -e adds another text, while for
      // -o, -O and -j the last value wins.
      const char* v = value(arg.c_str());
      if (v == nullptr) return Usage(("option " + arg + " needs a value").c_str());
      if (arg == "-e") extra.push_back(v);
      if (arg == "-o") outFile = v;
      if (arg == "-O") outDir = v;
      if (arg == "-j") {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        // strtol stops at the first character it cannot use, so "8x" fails on *end. An empty value
        // leaves `end` on the terminator and needs the test of *v. A number too large for long
        // comes back as the largest long and fails the upper limit.
        if (*v == '\0' || *end != '\0' || n < 1 || n > 1024)
          return Usage("-j needs a number of workers from 1 to 1024");
        parallel = static_cast<unsigned>(n);
        many = true;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      // A lone "-" arrives here as well, because the test for unknown options asks for more than
      // one character; as a job path it stands for standard input.
      positional.push_back(arg);
    }
  }

  // Both sinks are set before the self test or a job runs, so the engine's text goes to standard
  // error from the start. The progress line is cleared first so that the text does not run into
  // it. A string_view need not end in a zero byte, hence the explicit lengths.
  kelvora::embedded::setConsoleSink([](std::string_view s) {
    ClearProgressLine();
    std::fwrite(s.data(), 1, s.size(), stderr);
  });
  kelvora::embedded::setWarningSink([](std::string_view s) {
    ClearProgressLine();
    std::fprintf(stderr, "Warning: %.*s\n", static_cast<int>(s.size()), s.data());
  });

  if (selfTest) {
    if (!positional.empty() || many) return Usage("-t takes no jobs");
    return RunSelfTest() ? 0 : 1;
  }
  // Option conflicts are checked after the whole command line is read, so the order in which the
  // options were given does not matter.
  if (summary && json) return Usage("--summary and --json exclude each other");
  if (many) {
    if (summary) return Usage("--summary is for one job (not with -j)");
    if (positional.empty()) return Usage("-j needs at least one job file");
    if (!outFile.empty()) return Usage("-o cannot be used with -j (see -O)");
    ManyJobs jobs{positional, extra, outDir, parallel, json};
    // Conflicts between jobs are looked for before the output folder is made, so a refused command
    // leaves no new folder behind.
    const std::string conflict = ConflictingJobs(jobs);
    if (!conflict.empty()) return Usage(conflict.c_str());
    std::string error;
    if (!outDir.empty() && !MakeOutputFolder(outDir, &error)) {
      std::fprintf(stderr, "kelvora: error: %s\n", error.c_str());
      return 1;
    }
    // Whatever nonzero value RunManyJobs returns becomes 1, which keeps 2 for usage errors.
    return While("running the jobs", [&] { return RunManyJobs(jobs); }) == 0 ? 0 : 1;
  }
  if (!outDir.empty()) return Usage("-O is for -j");
  JobRequest request;
  request.extraPrefs = extra;
  // One argument is a job file with its own data, two are a data file and its preferences; none or
  // more than two is a usage error.
  if (positional.size() == 1) {
    request.jobPath = positional[0];
  } else if (positional.size() == 2) {
    request.dataPath = positional[0];
    request.prefsPath = positional[1];
  } else {
    return Usage(positional.empty() ? "no job given" : "too many arguments (use -j for many jobs)");
  }

  // With neither -o nor --json, `kelvora JOB` shows the summary on a terminal but writes batch
  // text into a pipe. The hint about further results is added only when the summary was this
  // default, not when --summary asked for it.
  if (summary || (!json && outFile.empty() && isatty(STDOUT_FILENO)))
    return RunWithSummary(request, outFile, !summary);

  EnableProgress();
  JobOutcome outcome = While("running the job", [&] { return RunJob(request); });
  EndProgress();
  if (!outcome.ok) {
    std::fprintf(stderr, "kelvora: error: %s\n", outcome.error.c_str());
    return 1;
  }
  std::string error;
  // Reached only after a successful job, so a failed one does not touch an existing output file.
  if (!While("writing the results", [&] { return WriteResults(outcome, outFile, json, &error); })) {
    std::fprintf(stderr, "kelvora: error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const kelvora::cli::OutOfMemory& e) {
    // The exception skipped the EndProgress that follows the run, so progress is ended here before
    // the message is printed.
    kelvora::cli::EndProgress();
    std::fprintf(stderr, "kelvora: error: out of memory while %s\n", e.doing);
  } catch (const std::bad_alloc&) {
    // Memory ran out outside the steps wrapped in While, so there is no phrase for what was being
    // done.
    std::fprintf(stderr, "kelvora: error: out of memory while starting\n");
  }
  return 1;
}
