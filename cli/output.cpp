#include "cli/output.h"

#include <sstream>

#include "cli/emit.h"
#include "cli/file_write.h"

namespace kelvora::cli {

bool WriteResults(const JobOutcome& outcome, const std::string& path, bool json,
                  std::string* error) {
  std::ostringstream text;
  if (json)
    WriteJson(text, outcome.results);
  else
    WriteText(text, outcome.results, outcome.format);
  if (path.empty() || path == "-") return WriteStandardOutput(text.str(), error);
  return WriteWholeFile(path, text.str(), error);
}

}  // namespace kelvora::cli
