/*
 * Turns the command line into one coverage run and its output. The arguments are checked
 * completely before the job is read, then the -e texts are added to the job and the experiments
 * run with a progress line on standard error. A whole run fills a report, which goes to standard
 * output and, with -O, to CSV files; a --part run fills a share instead, which goes only to a part
 * file. The steps after parsing pass on one error string, and the first that fails prints it and
 * ends the command with status 1.
 */
#include "cli/coverage_command.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/coverage_output.h"
#include "cli/descriptor_stream.h"
#include "cli/out_of_memory.h"
#include "cli/part_files.h"
#include "coverage/coverage.h"
#include "coverage/share.h"
#include "jobs/parts.h"
#include "host/embedded/embedded.h"
#include "jobs/run_job.h"

namespace kelvora::cli {

namespace {

const char kUsage[] =
    "usage: kelvora coverage JOB [--experiments N] [-j N] [-e TEXT] [-O DIR | --json]\n"
    "                            [--part K/N -O DIR]\n"
    "\n"
    "Simulates N experiments (default 1000) of the job's design from a known truth (its\n"
    "#gen_params, else its fit to the data), fits and bootstraps each as the job says, and\n"
    "reports how often each kind of confidence interval holds the truth.\n"
    "\n"
    "  --experiments N  number of simulated experiments\n"
    "  -j N             threads (default: the number of cores)\n"
    "  -e TEXT          add preference text to the job; may be repeated\n"
    "  -O DIR           also write DIR/coverage.csv and DIR/estimates.csv\n"
    "  --json           write the report as one JSON object instead of the table\n"
    "  --part K/N       run part K of N of the experiments only and write it as\n"
    "                   DIR/part-K-of-N.kelvora for kelvora merge\n";

// Returns the usage exit status, so that a caller can report and leave in one statement.
int Usage(const std::string& message) {
  std::fprintf(stderr, "kelvora: %s\n", message.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// Accepts a whole decimal number from lo to hi and leaves *out alone otherwise. strtoull stops
// quietly at the first character it can't use, so the check of *end is what refuses 12x. It also
// takes a minus sign and wraps the value, hence the test for one. errno is cleared first because
// strtoull sets it on overflow but doesn't reset it on success.
bool ParseCount(const char* text, unsigned long lo, unsigned long hi, unsigned long* out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (*text == '\0' || *text == '-' || *end != '\0' || errno != 0 || v < lo || v > hi)
    return false;
  *out = static_cast<unsigned long>(v);
  return true;
}

// A one-line display of the experiments done, on a terminal's standard error only.
class Progress {
 public:
  Progress() : shown_(isatty(STDERR_FILENO)) {}
  void Update(uint32_t done, uint32_t total) {
    if (!shown_) return;
    const auto now = Clock::now();
    // Redraws at most every 100 ms, except that the last experiment is drawn whatever the time, so
    // the display can end on the full count.
    if (done < total && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    // The rate is the average since the start, not a recent one: 250 of 1000 done after 10 s gives
    // 25.0/s and 750 / 25 = 30 s left.
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = elapsed > 0 ? done / elapsed : 0;
    std::fprintf(stderr, "\r\033[Kexperiments: %u/%u  %.1f/s  %.0f s left", done, total, rate,
                 rate > 0 ? (total - done) / rate : 0.0);
    std::fflush(stderr);
  }
  // Erases the line, so that what is printed next starts on a clean one.
  ~Progress() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  Clock::time_point start_ = Clock::now();
  // One second in the past, so the first update isn't held back by the 100 ms limit. It is
  // computed from start_, which must therefore stay declared before it.
  Clock::time_point last_ = start_ - std::chrono::seconds(1);
};

}  // namespace

int CoverageCommand(int argc, char** argv, unsigned cores) {
  std::string jobPath, outDir;
  std::vector<std::string> extra;
  bool json = false;
  unsigned long experiments = 1000, threads = cores;
  // parts stays 0 unless --part is given, and the code below uses that as the test for a part run.
  uint32_t part = 0, parts = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--experiments" || arg == "-j" || arg == "-O" || arg == "-e" ||
               arg == "--part") {
      if (i + 1 >= argc) return Usage("option " + arg + " needs a value");
      // The next argument is taken as the value whatever it looks like, so text after -e may begin
      // with a dash.
      const char* v = argv[++i];
      if (arg == "--experiments" && !ParseCount(v, 1, 100000000, &experiments))
        return Usage("--experiments needs a number from 1 to 100000000");
      if (arg == "-j" && !ParseCount(v, 1, 1024, &threads))
        return Usage("-j needs a number of threads from 1 to 1024");
      if (arg == "-O") outDir = v;
      if (arg == "-e") extra.push_back(v);
      if (arg == "--part" && !jobs::ParsePart(v, &part, &parts))
        return Usage("--part needs K/N, part K of N parts (1 <= K <= N <= 100000)");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (jobPath.empty()) {
      // A lone dash also arrives here as the job path, since an option needs more than one
      // character.
      jobPath = arg;
    } else {
      return Usage("coverage takes one job");
    }
  }
  if (jobPath.empty()) return Usage("no job given");
  if (json && !outDir.empty()) return Usage("-O and --json cannot be used together");
  // Together with the check above, this also rules out --part with --json: a part needs -O, and -O
  // excludes --json.
  if (parts > 0 && outDir.empty()) return Usage("--part writes a part file: give -O DIR");

  jobs::JobInput job;
  std::string error;
  if (!While("reading the job", [&] { return jobs::LoadJobText(jobPath, &job.prefs, &error); })) {
    std::fprintf(stderr, "kelvora: error: %s\n", error.c_str());
    return 1;
  }
  // Each text starts on a line of its own after the job's text, in the order given, so it can't
  // run into the job's last line.
  for (const std::string& e : extra) job.prefs += "\n" + e;

  // Every experiment is a quiet engine call; its messages would only repeat themselves.
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  coverage::CoverageOptions options;
  // The cast loses nothing, as ParseCount has held the number to 100000000.
  options.experiments = static_cast<uint32_t>(experiments);
  options.threads = static_cast<unsigned>(threads);
  coverage::CoverageReport report;
  std::string share;
  bool ok;
  {
    // Lives only in this block, so its line is erased before an error or the report is printed.
    Progress progress;
    options.progress = [&](uint32_t done, uint32_t total) { progress.Update(done, total); };
    ok = While("running the experiments", [&] {
      // Only one of share and report is filled, depending on parts; the code after the block makes
      // the same choice.
      return parts > 0 ? coverage::RunCoverageShare(job, options, part, parts, &share, &error)
                       : coverage::RunCoverage(job, options, &report, &error);
    });
  }
  if (ok && parts > 0)
    ok = While("writing the part", [&] { return WritePartFile(outDir, part, parts, share, &error); });
  if (!ok) {
    std::fprintf(stderr, "kelvora: error: %s\n", error.c_str());
    return 1;
  }
  return parts > 0 ? 0 : WriteCoverageReport(report, outDir, json);
}

// The CSV files come first, and if they fail nothing is written to standard output. The result of
// Finish decides the status too, so output that could not be completed ends in 1 rather than 0.
int WriteCoverageReport(const coverage::CoverageReport& report, const std::string& outDir,
                        bool json) {
  std::string error;
  const bool written = While("writing the report", [&] {
    if (!outDir.empty() && !WriteCoverageFiles(outDir, report, &error)) return false;
    DescriptorStream out(STDOUT_FILENO, "standard output");
    if (json)
      WriteCoverageJson(out, report);
    else
      WriteCoverageTable(out, report);
    return out.Finish(&error);
  });
  if (!written) {
    std::fprintf(stderr, "kelvora: error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kelvora::cli
