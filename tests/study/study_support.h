// Helpers of the study tests: running a study on table text and reading its tables.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "host/embedded/embedded.h"
#include "study/csv_reader.h"
#include "study/study.h"

namespace kelvora::study::testing {

inline const std::string kData = KELVORA_SOURCE_DIR "/tests/data/";

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Equal to the last bit, NaNs included.
inline bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

inline StudyResult RunOnText(const std::string& text, const Options& options,
                             const std::string& source = "t.csv") {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  return RunStudyOnText(text, source, options);
}

// The values of column `name` of a table, as texts.
inline std::vector<std::string> Texts(const Table& t, const std::string& name) {
  std::vector<std::string> out;
  const Column* c = t.Find(name);
  EXPECT_NE(c, nullptr) << name;
  if (c != nullptr)
    for (size_t i = 0; i < c->size(); ++i) out.push_back(c->Text(i));
  return out;
}

inline double Number(const Table& t, const std::string& name, size_t row) {
  const Column* c = t.Find(name);
  EXPECT_TRUE(c != nullptr && c->kind == Kind::kNumber && row < c->size()) << name;
  return c != nullptr && row < c->numbers.size() ? c->numbers[row] : 0;
}

}  // namespace kelvora::study::testing
