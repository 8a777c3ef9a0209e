// A clean embedded host for every test: empty workspace, no last error, quiet sinks, and a
// check that the test left no array or block behind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/embedded/embedded.h"

namespace kelvora::embedded::testing {

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearWorkspace();
    setConsoleSink(nullptr);
    setWarningSink(nullptr);
    ClearLastError();
    arraysBefore_ = liveArrays();
    blocksBefore_ = liveHostBlocks();
  }
  void TearDown() override {
    clearWorkspace();
    useTerminalSinks();
    EXPECT_EQ(liveArrays(), arraysBefore_) << "arrays leaked by the test";
    EXPECT_EQ(liveHostBlocks(), blocksBefore_) << "host blocks leaked by the test";
  }

  static void ClearLastError() {
    run([] { mexEvalString("lasterr('')"); });
  }

  // The host's last error, as the engine fetches it.
  static std::string LastError() {
    std::string text;
    run([&] {
      mxArray* out = nullptr;
      if (mexCallMATLAB(1, &out, 0, nullptr, "lasterr") == 0) {
        text = embedded::text(out);
        mxDestroyArray(out);
      }
    });
    return text;
  }

  // mexEvalString inside a host call.
  static int Eval(const std::string& command) {
    int rc = -1;
    run([&] { rc = mexEvalString(command.c_str()); });
    return rc;
  }

  // Puts a rows x cols matrix into the workspace at `path`.
  static void Put(const std::string& path, size_t rows, size_t cols,
                  const std::vector<double>& values) {
    mxArray* a = makeMatrix(rows, cols, values);
    putVariable(path, a);
    mxDestroyArray(a);
  }

  size_t arraysBefore_ = 0;
  size_t blocksBefore_ = 0;
};

}  // namespace kelvora::embedded::testing
