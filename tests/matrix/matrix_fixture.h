// Shared helpers for the matrix tests: one engine call per test body, small matrix builders.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/embedded/embedded.h"
#include "matrix/matrix.h"
#include "runtime/registry.h"

namespace kelvora::matrix_test {

// Runs body as one host call with the runtime reset and the list of matrices emptied, and
// releases every matrix still alive at the end (which writes out the named ones).
// Console text and warnings are only collected in the result, not echoed.
inline embedded::CallResult Engine(const std::function<void()>& body) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  return embedded::run([&] {
    TabulaRasa();
    m_init();
    body();
    m_clear();
  });
}

// An allocated rows x columns matrix holding the given values in column-major order.
inline matrix* Make(int rows, int columns, const std::vector<double>& columnMajor) {
  matrix* m = m_new(M_ALLOCATE, 2, rows, columns);
  if (!columnMajor.empty()) std::memcpy(m->data, columnMajor.data(), columnMajor.size() * sizeof(double));
  return m;
}

// Gives a matrix the output name, write mode ("w" or "a") and title that the WRITE_ keys give
// a result: null leaves no name or no title, and a null mode keeps the matrix's own.
inline matrix* Named(matrix* m, const char* name, const char* mode, const char* title) {
  auto copy = [](const char* text) -> char* {
    if (text == nullptr) return nullptr;
    char* block = New<char>(static_cast<uint32_t>(std::strlen(text) + 1));
    std::strcpy(block, text);
    return block;
  };
  Destroy(m->outputName);
  m->outputName = copy(name);
  Destroy(m->title);
  m->title = copy(title);
  if (mode != nullptr) {
    std::strncpy(m->writeMode, mode, sizeof m->writeMode - 1);
    m->writeMode[sizeof m->writeMode - 1] = '\0';
  }
  return m;
}

// The element at (row, column) through the matrix's own steps.
inline double At(const matrix* m, int row, int column) {
  return m->data[row * m->step[0] + column * m->step[1]];
}

// All values of a matrix in walk order (first index fastest); the cursor is put back.
inline std::vector<double> Values(matrix* m) {
  std::vector<double> out;
  int32_t saved[kMaxDims];
  std::memcpy(saved, m->pos, sizeof saved);
  if (m_first(m)) {
    do out.push_back(*m_val(m));
    while (m_next(m));
  }
  m_asetpoint(m, saved);
  return out;
}

// Elements held by the registry block at `block`, or 0 if it is not registered.
inline uint32_t RegisteredElements(const void* block) {
  for (uint32_t i = 0; i < gMaxBlocks; i++)
    if (gBlock[i] == block) return gNumberOfElements[i];
  return 0;
}

// True when the call failed with an error whose text contains `message`.
inline ::testing::AssertionResult FailedWith(const embedded::CallResult& r, const std::string& message) {
  if (!r.failed) return ::testing::AssertionFailure() << "call did not fail";
  if (r.error.find(message) == std::string::npos)
    return ::testing::AssertionFailure() << "error was: " << r.error;
  return ::testing::AssertionSuccess();
}

}  // namespace kelvora::matrix_test
