// The battery in GNU Octave: the table is written out as an Octave script and run by
// octave-cli with battery.m against the build's kelvora.mex, in one session that also makes
// 1000 failing calls in a row and measures its resident memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "battery_support.h"
#include "engine/entry.h"

namespace kelvora::battery {
namespace {

// Exact bytes as an Octave expression (no quoting rules to get wrong).
std::string Chars(const std::string& s) {
  if (s.empty()) return "''";
  std::string out = "char([";
  for (size_t i = 0; i < s.size(); ++i)
    out += (i ? " " : "") + std::to_string(static_cast<unsigned char>(s[i]));
  return out + "])";
}

std::string Number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string Rows(const std::vector<double>& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i)
    out += Number(rows[i]) + (i + 1 == rows.size() ? "" : i % 3 == 2 ? "; " : " ");
  return out + "]";
}

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The estimate of a good job through the embedded host, the reference for the last call of
// the Octave session.
std::vector<double> GoodEstimate(const std::string& text) {
  embedded::setConsoleSink(nullptr);
  const BadInput good{"good", Source::WithData, text, {}, "", ""};
  embedded::CallResult r = CallRow(good);
  return r.failed ? std::vector<double>{} : embedded::values(r.outputs[0]);
}

TEST(BadInputs, Octave) {
  const std::string octave = FindOnPath("octave-cli");
  const std::string mexDir = BuildDir() + "/mex";
  if (octave.empty()) GTEST_SKIP() << "octave-cli is not installed";
  if (access((mexDir + "/kelvora.mex").c_str(), R_OK) != 0)
    GTEST_SKIP() << mexDir << "/kelvora.mex is not built";

  const std::string goodText = "#VERBOSE false";
  const std::vector<double> goodEst = GoodEstimate(goodText);
  ASSERT_EQ(goodEst.size(), 4u);

  std::string script =
      "cases = struct('name', {}, 'source', {}, 'text', {}, 'data', {}, 'error', {}, "
      "'warning', {});\nfailing = [];\n";
  int index = 0;
  for (const BadInput& plain : BadInputs()) {
    // The session passes texts to the engine; job files are the loader's, not the host's.
    if (plain.source == Source::JobFile) continue;
    const BadInput row = AimedAtSentinels(plain);
    const char* source = row.source == Source::TextOnly ? "text"
                         : row.source == Source::Matrix ? "matrix"
                                                        : "data";
    const std::string data = row.source == Source::TextOnly ? "[]"
                             : row.source == Source::Matrix ? Rows(row.rows)
                                                            : Rows(SelfTestRows());
    script += "cases(end + 1) = struct('name', " + Chars(row.name) + ", 'source', '" + source +
              "', 'text', " + Chars(row.text) + ", 'data', " + data + ", 'error', " +
              Chars(row.error) + ", 'warning', " + Chars(row.warning) + ");\n";
    ++index;
    if (!row.error.empty()) script += "failing(end + 1) = " + std::to_string(index) + ";\n";
  }
  script += "good_text = " + Chars(goodText) + ";\ngood_data = " + Rows(SelfTestRows()) +
            ";\ngood_est = [" + Number(goodEst[0]) + " " + Number(goodEst[1]) + " " +
            Number(goodEst[2]) + " " + Number(goodEst[3]) + "];\n";

  const std::string dir = TempDir();
  WriteFile(dir + "/cases.m", script);
  const std::string battery =
      (std::filesystem::path(__FILE__).parent_path() / "battery.m").string();
  setenv("KELVORA_MEX_DIR", mexDir.c_str(), 1);
  setenv("KELVORA_BATTERY_CASES", (dir + "/cases.m").c_str(), 1);
  const ProcessResult p =
      RunProcess({octave, "--norc", "--quiet", "--no-history", battery}, dir);

  std::stringstream lines(p.out);
  std::string line;
  bool finished = false;
  while (std::getline(lines, line)) {
    if (line.rfind("FAIL ", 0) == 0) ADD_FAILURE() << line;
    if (line.rfind("survival: ", 0) == 0) std::cout << "[ octave   ] " << line << "\n";
    if (line.rfind("battery: ", 0) == 0) finished = true;
  }
  EXPECT_TRUE(finished) << "the Octave session did not finish:\n" << p.out << p.err;
  EXPECT_EQ(p.status, 0) << p.err;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelvora::battery
