// Writing a job's results to a file or standard output, never leaving a partial file.
#pragma once

#include <string>

#include "cli/job.h"

namespace kelvora::cli {

// Writes the results as text or JSON to `path` ("" or "-": standard output), as
// WriteWholeFile does (cli/file_write.h). False with `error` set when they could not be
// written.
bool WriteResults(const JobOutcome& outcome, const std::string& path, bool json,
                  std::string* error);

// Writes a text (the readable summary) the same way.
bool WriteTextOutput(const std::string& text, const std::string& path, std::string* error);

}  // namespace kelvora::cli
