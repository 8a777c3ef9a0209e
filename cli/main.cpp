// kelvora: fit psychometric functions and bootstrap their confidence limits from the shell.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/job.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/workers.h"
#include "engine/entry.h"

namespace {

const char kUsage[] =
    "usage: kelvora [options] JOB            run a job file (options and #DATA; - for stdin)\n"
    "       kelvora [options] DATA PREFS     three-column data file with a preference file\n"
    "       kelvora -j N [options] JOB...    many jobs, N worker processes at once\n"
    "       kelvora -t                       run the self test\n"
    "\n"
    "options:\n"
    "  -e TEXT     add preference text (e.g. -e '#runs 999'); may be repeated\n"
    "  -o FILE     write the results to FILE instead of standard output\n"
    "  -O DIR      with -j: write JOB.out and JOB.log into DIR (created if missing)\n"
    "  -j N        run jobs in N worker processes (default: the number of cores)\n"
    "  --json      write the results as one JSON object\n"
    "  --help      show this text\n"
    "  --version   show the engine version\n"
    "\n"
    "Results are written as batch text, one entry per result: \"#name\" and its rows. The\n"
    "five outputs are est, stats, sim, simstats and ldot; workspace results follow under the\n"
    "names of their WRITE_ options. The engine's console text and warnings go to standard\n"
    "error. Exit status: 0 success, 1 engine error, 2 usage error.\n";

int Usage(const char* message) {
  if (message != nullptr) std::fprintf(stderr, "kelvora: %s\n", message);
  std::fputs(kUsage, stderr);
  return 2;
}

unsigned Cores() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvora::cli;
  std::vector<std::string> positional;
  std::vector<std::string> extra;
  std::string outFile;
  std::string outDir;
  bool json = false;
  bool many = false;
  bool selfTest = false;
  unsigned parallel = Cores();

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* option) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)option;
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("kelvora %s\n", kelvora::kEngineVersion);
      return 0;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "-t") {
      selfTest = true;
    } else if (arg == "-e" || arg == "-o" || arg == "-O" || arg == "-j") {
      const char* v = value(arg.c_str());
      if (v == nullptr) return Usage(("option " + arg + " needs a value").c_str());
      if (arg == "-e") extra.push_back(v);
      if (arg == "-o") outFile = v;
      if (arg == "-O") outDir = v;
      if (arg == "-j") {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (*v == '\0' || *end != '\0' || n < 1 || n > 1024)
          return Usage("-j needs a number of workers from 1 to 1024");
        parallel = static_cast<unsigned>(n);
        many = true;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      positional.push_back(arg);
    }
  }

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
  if (many) {
    if (positional.empty()) return Usage("-j needs at least one job file");
    if (!outFile.empty()) return Usage("-o cannot be used with -j (see -O)");
    ManyJobs jobs{positional, extra, outDir, parallel, json};
    const std::string conflict = ConflictingJobs(jobs);
    if (!conflict.empty()) return Usage(conflict.c_str());
    std::string error;
    if (!outDir.empty() && !MakeOutputFolder(outDir, &error)) {
      std::fprintf(stderr, "kelvora: error: %s\n", error.c_str());
      return 1;
    }
    return RunManyJobs(jobs) == 0 ? 0 : 1;
  }
  if (!outDir.empty()) return Usage("-O is for -j");
  JobRequest request;
  request.extraPrefs = extra;
  if (positional.size() == 1) {
    request.jobPath = positional[0];
  } else if (positional.size() == 2) {
    request.dataPath = positional[0];
    request.prefsPath = positional[1];
  } else {
    return Usage(positional.empty() ? "no job given" : "too many arguments (use -j for many jobs)");
  }

  EnableProgress();
  JobOutcome outcome = RunJob(request);
  EndProgress();
  if (!outcome.ok) {
    std::fprintf(stderr, "kelvora: error: %s\n", outcome.error.c_str());
    return 1;
  }
  std::string error;
  if (!WriteResults(outcome, outFile, json, &error)) {
    std::fprintf(stderr, "kelvora: error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
