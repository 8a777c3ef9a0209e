// Direct addressing of result matrices by index, for the statistics code: the cursor of a
// shared result matrix is never moved.
#pragma once

#include <cstdint>

#include "matrix/matrix.h"

namespace kelvora::stats_detail {

inline int32_t Rows(const matrix* m) { return m != nullptr ? m->size[0] : 0; }
inline int32_t Columns(const matrix* m) { return m != nullptr ? m->size[1] : 0; }
inline bool HasStorage(const matrix* m) { return m != nullptr && m->data != nullptr; }

// Element (row, column) of a matrix with storage; null when there is none or the element
// lies outside the matrix.
inline double* At(matrix* m, int32_t row, int32_t column) {
  if (!HasStorage(m) || row < 0 || column < 0 || row >= m->size[0] || column >= m->size[1])
    return nullptr;
  return m->data + row * m->step[0] + column * m->step[1];
}

// Element k in walk order (first dimension fastest), so that a 1 x K row, a K x 1 column and
// a vector of K elements are all read the same way; null outside the matrix.
inline double* Element(matrix* m, int32_t k) {
  if (!HasStorage(m) || k < 0) return nullptr;
  int32_t offset = 0;
  for (int d = 0; d < kMaxDims; d++) {
    const int32_t size = m->size[d];
    if (size <= 0) return nullptr;
    offset += (k % size) * m->step[d];
    k /= size;
  }
  return k == 0 ? m->data + offset : nullptr;
}

}  // namespace kelvora::stats_detail
