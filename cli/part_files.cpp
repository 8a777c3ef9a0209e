/*
 * Names, writes and finds the part files that carry a share from a --part run to a merge.
 * PartFileName and IsPartFileName must agree on the pattern, or a merge would not find in a folder
 * what a part run wrote there.
 */
#include "cli/part_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "cli/file_set.h"

namespace kelvora::cli {

namespace {

// For "part-3-of-12.kelvora" the text between prefix and suffix is "3-of-12", which splits into
// "3" and "12". Both must be digits only; their values are not compared, so this checks the form
// of a name and not its range.
bool IsPartFileName(const std::string& name) {
  const std::string prefix = "part-", middle = "-of-", suffix = ".kelvora";
  if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string numbers =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const size_t of = numbers.find(middle);
  auto digits = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return of != std::string::npos && digits(numbers.substr(0, of)) &&
         digits(numbers.substr(of + middle.size()));
}

bool ReadWhole(const std::string& path, std::string* bytes, std::string* error) {
  // Cleared so that the message below cannot quote an error left by an earlier call. An empty file
  // is not an error here: it gives empty bytes and true.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  if (in) buffer << in.rdbuf();
  if (!in || in.bad()) {
    *error = "cannot read \"" + path + "\"" + (errno != 0 ? ": " + std::string(std::strerror(errno)) : "");
    return false;
  }
  *bytes = buffer.str();
  return true;
}

}  // namespace

std::string PartFileName(uint32_t part, uint32_t parts) {
  return "part-" + std::to_string(part) + "-of-" + std::to_string(parts) + ".kelvora";
}

bool WritePartFile(const std::string& dir, uint32_t part, uint32_t parts,
                   const std::string& share, std::string* error) {
  return ReplaceFiles(dir, {{PartFileName(part, parts), [&share](std::ostream& out) {
                               out.write(share.data(), static_cast<std::streamsize>(share.size()));
                             }}},
                      {}, error);
}

bool ReadPartFiles(const std::vector<std::string>& places, std::vector<PartFile>* files,
                   std::string* error) {
  namespace fs = std::filesystem;
  for (const std::string& place : places) {
    std::error_code failed;
    // A place that does not exist is no directory either, so it falls to ReadWhole, which reports
    // it by name.
    if (!fs::is_directory(place, failed)) {
      PartFile file{place, ""};
      if (!ReadWhole(place, &file.bytes, error)) return false;
      files->push_back(std::move(file));
      continue;
    }
    std::vector<std::string> names;
    for (fs::directory_iterator it(place, failed), end; !failed && it != end; it.increment(failed))
      if (IsPartFileName(it->path().filename().string()))
        names.push_back(it->path().filename().string());
    // A failed increment ends the loop early, so this test must come before names is used, or a
    // half-read folder would pass for a complete one.
    if (failed) {
      *error = "cannot read the directory \"" + place + "\": " + failed.message();
      return false;
    }
    if (names.empty()) {
      *error = "\"" + place + "\" holds no part (part-K-of-N.kelvora, as --part writes them)";
      return false;
    }
    // Directory order is unspecified; sorting makes it repeatable. The order is that of text, so
    // part-10-of-12 comes before part-2-of-12.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      PartFile file{(fs::path(place) / name).string(), ""};
      if (!ReadWhole(file.path, &file.bytes, error)) return false;
      files->push_back(std::move(file));
    }
  }
  return true;
}

}  // namespace kelvora::cli
