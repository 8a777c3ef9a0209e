// One kelvora job run in-process on the embedded host.
#pragma once

#include <string>
#include <vector>

#include "cli/results.h"

namespace kelvora::cli {

struct JobRequest {
  std::string jobPath;                  // a batch file with options and data ("-": stdin)
  std::string dataPath;                 // or a three-column data file ...
  std::string prefsPath;                // ... with a preference file
  std::vector<std::string> extraPrefs;  // -e TEXT, appended in order
};

struct JobOutcome {
  bool ok = false;
  std::string error;                // the engine's (or the loader's) message
  std::vector<NamedArray> results;
  std::string format = "%lg";        // WRITE_FORMAT of the job
};

JobOutcome RunJob(const JobRequest& request);

// Runs the engine's self test; true when it reports success.
bool RunSelfTest();

}  // namespace kelvora::cli
