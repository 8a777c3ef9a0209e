#include "cli/output.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>

#include <unistd.h>

#include "cli/emit.h"

namespace kelvora::cli {

namespace {

void Emit(std::ostream& out, const JobOutcome& outcome, bool json) {
  if (json)
    WriteJson(out, outcome.results);
  else
    WriteText(out, outcome.results, outcome.format);
}

// Writes with `emit` to `path` ("" or "-": standard output), through a temporary file.
bool WriteOutput(const std::function<void(std::ostream&)>& emit, const std::string& path,
                 std::string* error) {
  if (path.empty() || path == "-") {
    emit(std::cout);
    std::cout.flush();
    return true;
  }
  const std::string temporary = path + ".tmp." + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) emit(out);
    if (!out || !out.flush()) {
      std::remove(temporary.c_str());
      *error = "cannot write \"" + path + "\"";
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    *error = "cannot write \"" + path + "\"";
    return false;
  }
  return true;
}

}  // namespace

bool WriteResults(const JobOutcome& outcome, const std::string& path, bool json,
                  std::string* error) {
  return WriteOutput([&](std::ostream& out) { Emit(out, outcome, json); }, path, error);
}

bool WriteTextOutput(const std::string& text, const std::string& path, std::string* error) {
  return WriteOutput([&](std::ostream& out) { out << text; }, path, error);
}

}  // namespace kelvora::cli
