// One kelvora job run in-process on the embedded host, for every front end (the command-line
// program, the Python and R packages, the study runner): preference text and an optional data
// matrix in, the named results, console text and warnings out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jobs/results.h"

namespace kelvora::jobs {

struct JobInput {
  std::string prefs;          // preference text; may hold a #DATA entry when `data` is empty
  std::vector<double> data;   // rows x 3, column-major (x, then y, then n or w); empty: none
  size_t rows = 0;
  // Called on the calling thread as simulations complete (none done, then after each run or
  // batch of runs); returning false ends the job with an error. Empty: no reports.
  std::function<bool(uint32_t runsDone, uint32_t runsTotal)> progress;
};

struct JobOutcome {
  bool ok = false;
  std::string error;                  // the engine's (or the loader's) message
  std::vector<NamedArray> results;    // the five outputs, then the workspace results
  std::string format = "%lg";         // WRITE_FORMAT of the job
  std::string console;                // the engine's report
  std::vector<std::string> warnings;  // the engine's warnings, in order
};

// Runs one engine call with five outputs. The caller's workspace is cleared before and after.
JobOutcome RunJob(const JobInput& input);

// The preference text of a job file (options and #DATA; "-" reads standard input), read as the
// engine reads preference files. False with `error` set when it cannot be read.
bool LoadJobText(const std::string& path, std::string* text, std::string* error);

// The text of a preference file, read as the engine reads them.
bool LoadPrefsText(const std::string& path, std::string* text, std::string* error);

// The numbers of a whitespace-separated data file, three per row, read as the engine reads
// numbers. False with `error` set on a bad number or a row that is not complete.
bool ReadDataFile(const std::string& path, std::vector<double>* rowMajor, std::string* error);

// Runs the engine's self test; true when it reports success. `console` gets its report.
bool RunSelfTest(std::string* console = nullptr);

}  // namespace kelvora::jobs
