// The battery through the command-line program, run as a user runs it: each bad input gives
// exit status 1, "kelvora: error: " and the engine's message on standard error, and no
// results file; a refused name gives its warning and a normal exit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battery_support.h"

namespace kelvora::battery {
namespace {

std::string Number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Rows as lines of a data file, in the notation the data reader takes (nan, inf, -inf).
std::string DataFile(const std::vector<double>& rows) {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i)
    text += Number(rows[i]) + (i % 3 == 2 ? "\n" : " ");
  return text;
}

TEST(BadInputs, CommandLine) {
  const std::string kelvora = BuildDir() + "/kelvora";
  if (access(kelvora.c_str(), X_OK) != 0) GTEST_SKIP() << kelvora << " is not built";
  const std::string dir = TempDir();
  for (const BadInput& row : BadInputs()) {
    SCOPED_TRACE(row.name);
    // The data-file reader takes no subnormal numbers ("bad number in data file"), so such
    // rows cannot reach the engine from the command line.
    if (std::any_of(row.rows.begin(), row.rows.end(),
                    [](double v) { return std::fpclassify(v) == FP_SUBNORMAL; }))
      continue;
    std::vector<std::string> argv = {kelvora, "-o", "results"};
    if (row.source == Source::TextOnly || row.source == Source::JobFile) {
      WriteFile(dir + "/job", row.text);
      argv.push_back("job");
    } else {
      WriteFile(dir + "/data", DataFile(row.source == Source::Matrix ? row.rows : SelfTestRows()));
      WriteFile(dir + "/prefs", row.text);
      argv.push_back("data");
      argv.push_back("prefs");
    }
    const ProcessResult p = RunProcess(argv, dir);
    const bool wrote = access((dir + "/results").c_str(), F_OK) == 0;
    if (!row.error.empty()) {
      EXPECT_EQ(p.status, 1) << p.err;
      EXPECT_NE(p.err.find("kelvora: error: " + row.error + "\n"), std::string::npos) << p.err;
      EXPECT_FALSE(wrote) << "a results file was left behind";
    } else {
      EXPECT_EQ(p.status, 0) << p.err;
      EXPECT_TRUE(wrote);
    }
    if (!row.warning.empty()) {
      EXPECT_NE(p.err.find("Warning: " + row.warning + "\n"), std::string::npos) << p.err;
    }
    EXPECT_EQ(p.err.find("internal bug"), std::string::npos) << p.err;
    for (const char* f : {"/results", "/job", "/data", "/prefs"}) std::remove((dir + f).c_str());
  }
  // Nothing a row named was created beside the job (the quote row aims at this file).
  EXPECT_NE(access((dir + "/kelvora_owned").c_str(), F_OK), 0);
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace kelvora::battery
