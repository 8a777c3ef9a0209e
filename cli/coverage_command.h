// kelvora coverage JOB: the coverage check of a job's design from the shell.
#pragma once

#include <string>

#include "coverage/coverage.h"

namespace kelvora::cli {

// argv[0] is "coverage". Returns the exit status: 0 success, 1 error, 2 usage error.
int CoverageCommand(int argc, char** argv, unsigned cores);

// Writes the report: the table (or with `json` the JSON object) on standard output, and with
// `outDir` the CSV files too. The exit status.
int WriteCoverageReport(const coverage::CoverageReport& report, const std::string& outDir,
                        bool json);

}  // namespace kelvora::cli
