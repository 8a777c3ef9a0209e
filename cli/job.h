// One kelvora job named on the command line: its files read, then run by the job runner.
#pragma once

#include <string>
#include <vector>

#include "jobs/run_job.h"

namespace kelvora::cli {

using jobs::JobOutcome;
using jobs::NamedArray;

struct JobRequest {
  std::string jobPath;                  // a batch file with options and data ("-": stdin)
  std::string dataPath;                 // or a three-column data file ...
  std::string prefsPath;                // ... with a preference file
  std::string leadingPrefs;             // put before the job's own text, which overrides it
  std::vector<std::string> extraPrefs;  // -e TEXT, appended in order
};

// The job's preference text and data, read from its files. False with `error` set when a
// file cannot be read.
bool ReadJobInput(const JobRequest& request, jobs::JobInput* input, std::string* error);

// Runs the job.
JobOutcome RunJob(const JobRequest& request);

// Runs the engine's self test; true when it reports success.
inline bool RunSelfTest() { return jobs::RunSelfTest(); }

}  // namespace kelvora::cli
