// What the runners of the battery share: the embedded call of a row, the record of host
// commands, the variables that must survive a bad call, files and child processes.
#pragma once

#include <string>
#include <vector>

#include "battery_cases.h"
#include "host/embedded/embedded.h"

namespace kelvora::battery {

namespace embedded = kelvora::embedded;

// Host commands evaluated on this thread since the last call (the first call starts the
// record, through the embedded host's command sink).
std::vector<std::string> TakeEvaluatedCommands();

// The commands the engine gives without writing anything: the console flush, clearing the
// last error or MEX__TEMP, the probe for structs.
bool WritesNothing(const std::string& command);

// Workspace variables that every bad call must leave as they are: `x` (the name the
// host-code rows aim at) and `fit`.
void PutSentinels();
// Empty when the workspace holds exactly the sentinels with their values; otherwise what
// differs.
std::string SentinelDamage();

// The row with output keys added that name the sentinels, for a row that ends in an error
// (a failed call must not write them even when asked to); other rows unchanged.
BadInput AimedAtSentinels(const BadInput& row);

// The row's call through the embedded host with five outputs, as the command-line program
// would make it (job files through LoadPrefs). A job file the loader refuses gives a failed
// result without any engine call.
embedded::CallResult CallRow(const BadInput& row);

// The row's data matrix (x, second, third column as three columns), or none.
mxArray* RowMatrix(const BadInput& row);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);
// A fresh directory for one test's files.
std::string TempDir();

// The build directory of this test program (its parent's parent).
std::string BuildDir();

struct ProcessResult {
  int status = -1;      // exit status, or 128 + signal number
  std::string out, err;
};
// Runs argv[0] with its arguments, standard input from /dev/null.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& dir);

// Resident set size of this process in kB (from /proc/self/status), 0 when unknown.
long ResidentKb();

}  // namespace kelvora::battery
