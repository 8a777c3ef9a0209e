// The coverage check's report: a readable table, two CSV files, or one JSON object.
#pragma once

#include <ostream>
#include <string>

#include "coverage/coverage.h"

namespace kelvora::cli {

void WriteCoverageTable(std::ostream& out, const coverage::CoverageReport& report);
void WriteCoverageCsv(std::ostream& out, const coverage::CoverageReport& report);
void WriteEstimatesCsv(std::ostream& out, const coverage::CoverageReport& report);
void WriteCoverageJson(std::ostream& out, const coverage::CoverageReport& report);

// DIR/coverage.csv and DIR/estimates.csv, replacing those of an earlier check together
// (ReplaceFiles, cli/file_set.h); DIR is created when missing. False with `error` set.
bool WriteCoverageFiles(const std::string& dir, const coverage::CoverageReport& report,
                        std::string* error);

}  // namespace kelvora::cli
