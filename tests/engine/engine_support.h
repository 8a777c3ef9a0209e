// Shared fixture of the engine tests: calls of mexFunction through the embedded host, with
// the console silenced, the workspace emptied, and a leak check on every test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/entry.h"
#include "host/embedded/embedded.h"

namespace kelvora::enginetest {

namespace embedded = kelvora::embedded;

// The 2AFC data of the self test, column by column (x, number correct, number wrong).
inline const std::vector<double> kSelfTestX = {1.0, 4.0, 6.0, 1.6, 3.5, 1.8, 3.0, 2.5};
inline const std::vector<double> kSelfTestRight = {20, 40, 40, 23, 52, 35, 49, 40};
inline const std::vector<double> kSelfTestWrong = {20, 0, 0, 17, 8, 25, 11, 20};

inline mxArray* SelfTestData() {
  std::vector<double> columns = kSelfTestX;
  columns.insert(columns.end(), kSelfTestRight.begin(), kSelfTestRight.end());
  columns.insert(columns.end(), kSelfTestWrong.begin(), kSelfTestWrong.end());
  return embedded::makeMatrix(8, 3, columns);
}

// One engine call; the inputs are destroyed afterwards.
inline embedded::CallResult Call(const std::vector<mxArray*>& inputs, int nlhs) {
  std::vector<const mxArray*> in(inputs.begin(), inputs.end());
  embedded::CallResult r = embedded::call(mexFunction, in, nlhs);
  for (mxArray* a : inputs) mxDestroyArray(a);
  return r;
}

inline embedded::CallResult Job(const std::string& prefs, int nlhs = 5) {
  return Call({SelfTestData(), embedded::makeString(prefs)}, nlhs);
}

inline std::vector<size_t> Dims(const mxArray* a) {
  return a == nullptr ? std::vector<size_t>{} : embedded::dims(a);
}

inline size_t Elements(const mxArray* a) {
  if (a == nullptr) return 0;
  size_t n = 1;
  for (size_t d : embedded::dims(a)) n *= d;
  return n;
}

// Value (row, column) of a 2-D workspace or output array.
inline double At(const mxArray* a, size_t row, size_t column) {
  return embedded::values(a)[row + column * embedded::dims(a)[0]];
}

inline std::vector<double> Column(const mxArray* a, size_t column) {
  const size_t rows = embedded::dims(a)[0];
  const std::vector<double> v = embedded::values(a);
  return std::vector<double>(v.begin() + column * rows, v.begin() + (column + 1) * rows);
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    embedded::setConsoleSink(nullptr);
    embedded::setWarningSink(nullptr);
    embedded::clearWorkspace();
    blocksBefore_ = embedded::liveHostBlocks();
    arraysBefore_ = embedded::liveArrays();
  }
  void TearDown() override {
    embedded::clearWorkspace();
    EXPECT_EQ(embedded::liveHostBlocks(), blocksBefore_) << "host memory left behind";
    EXPECT_EQ(embedded::liveArrays(), arraysBefore_) << "host arrays left behind";
  }
  size_t blocksBefore_ = 0;
  size_t arraysBefore_ = 0;
};

}  // namespace kelvora::enginetest
