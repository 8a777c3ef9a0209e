/*
 * Formats a job's results as JSON or text in memory first, then sends the finished text to
 * standard output or a whole file, so formatting is over before the output is touched.
 */
#include "cli/output.h"

#include "cli/emit.h"
#include "cli/file_write.h"

namespace kelvora::cli {

bool WriteTextOutput(const std::string& text, const std::string& path, std::string* error) {
  if (path.empty() || path == "-") return WriteStandardOutput(text, error);
  return WriteWholeFile(path, text, error);
}

bool WriteResults(const JobOutcome& outcome, const std::string& path, bool json,
                  std::string* error) {
  const std::string text =
      json ? ResultsJson(outcome.results) : ResultsText(outcome.results, outcome.format);
  return WriteTextOutput(text, path, error);
}

}  // namespace kelvora::cli
