// The battery in Python: the table is written out as JSON and run by battery.py against the
// extension of this build (build/python/kelvora), with the interpreter the build found.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "battery_support.h"

namespace kelvora::battery {
namespace {

// Numbers with 17 digits; NaN and the infinities, which JSON lacks, as "NaN", "Inf", "-Inf".
std::string Number(double v) {
  if (std::isnan(v)) return "\"NaN\"";
  if (std::isinf(v)) return v > 0 ? "\"Inf\"" : "\"-Inf\"";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Exact bytes as a JSON list of numbers: no quoting or encoding rules to get wrong.
std::string Bytes(const std::string& s) {
  std::string out = "[";
  for (size_t i = 0; i < s.size(); ++i)
    out += (i ? "," : "") + std::to_string(static_cast<unsigned char>(s[i]));
  return out + "]";
}

std::string Numbers(const std::vector<double>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + Number(values[i]);
  return out + "]";
}

// The interpreter the plain build configured the extension with, from its cache.
std::string BuildPython(const std::string& buildDir) {
  std::ifstream cache(buildDir + "/CMakeCache.txt");
  std::string line;
  const std::string key = "Python_EXECUTABLE:";  // FILEPATH, or UNINITIALIZED from -D
  while (std::getline(cache, line)) {
    const size_t equals = line.find('=');
    if (line.rfind(key, 0) == 0 && equals != std::string::npos) return line.substr(equals + 1);
  }
  return "";
}

bool ExtensionBuilt(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().filename().string().rfind("_core", 0) == 0) return true;
  return false;
}

TEST(BadInputs, Python) {
  const std::string build = BuildDir();
  const std::string package = build + "/python";
  const std::string python = BuildPython(build);
  if (python.empty() || !ExtensionBuilt(package + "/kelvora"))
    GTEST_SKIP() << "the Python extension is not built (KELVORA_BUILD_PYTHON=ON)";

  std::string json = "{\"self_test_rows\": " + Numbers(SelfTestRows()) + ", \"cases\": [\n";
  bool first = true;
  for (const BadInput& row : BadInputs()) {
    const char* source = row.source == Source::TextOnly  ? "text"
                         : row.source == Source::Matrix  ? "matrix"
                         : row.source == Source::JobFile ? "job"
                                                         : "data";
    json += std::string(first ? "" : ",\n") + "{\"name\": " + Bytes(row.name) +
            ", \"source\": \"" + source + "\", \"text\": " + Bytes(row.text) +
            ", \"rows\": " + Numbers(row.rows) + ", \"error\": " + Bytes(row.error) +
            ", \"warning\": " + Bytes(row.warning) + "}";
    first = false;
  }
  json += "]}\n";

  const std::string dir = TempDir();
  WriteFile(dir + "/cases.json", json);
  const std::string script =
      (std::filesystem::path(__FILE__).parent_path() / "battery.py").string();
  setenv("PYTHONPATH", package.c_str(), 1);
  const ProcessResult p = RunProcess({python, script, dir + "/cases.json"}, dir);

  std::stringstream lines(p.out);
  std::string line;
  bool finished = false;
  while (std::getline(lines, line)) {
    if (line.rfind("FAIL ", 0) == 0) ADD_FAILURE() << line;
    if (line.rfind("survival: ", 0) == 0) std::cout << "[ python   ] " << line << "\n";
    if (line.rfind("battery: ", 0) == 0) {
      std::cout << "[ python   ] " << line << "\n";
      finished = true;
    }
  }
  EXPECT_TRUE(finished) << "the Python session did not finish:\n" << p.out << p.err;
  EXPECT_EQ(p.status, 0) << p.err;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelvora::battery
