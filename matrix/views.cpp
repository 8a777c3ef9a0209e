// Slices: matrices that view part of a parent's data through the parent's steps.
#include <cstdarg>
#include <cstring>

#include "matrix/internal.h"
#include "runtime/errors.h"

namespace kelvora {

using namespace matrix_detail;

// Makes a slice whose first element is the one at the parent's cursor and which reads and writes
// the parent's block through the parent's steps. The cursor must therefore be placed before
// slicing, and the block must outlive the slice. A slice can then be moved along the parent
// instead of being made anew.
matrix* m_aslice(matrix* parent, int16_t n, const int32_t* sizes) {
  if (parent == nullptr) Bug("m_aslice(): called with NULL parent matrix");
  CheckDim(n, "dimension argument to m_aslice() must be from 1 to %d");
  // With size 5 and position 3, at most 2 elements remain in that dimension.
  for (int d = 0; d < n; d++)
    if (parent->size[d] - parent->pos[d] < sizes[d])
      Bug("m_aslice(): requested slice overlaps boundaries of parent matrix");
  double* start = parent->data == nullptr ? nullptr : parent->data + parent->offset;
  matrix* slice = m_anew(start, n, parent->step, sizes);
  std::strcpy(slice->format, parent->format);
  slice->nDims = m_countdims(slice);
  return slice;
}

matrix* m_slice(matrix* parent, int n, ...) {
  if (parent == nullptr) Bug("m_aslice(): called with NULL parent matrix");
  CheckDim(n, "dimension argument to m_aslice() must be from 1 to %d");
  int32_t sizes[kMaxDims];
  va_list ap;
  va_start(ap, n);
  for (int d = 0; d < n; d++) sizes[d] = va_arg(ap, int);
  va_end(ap);
  return m_aslice(parent, n, sizes);
}

void m_moveslice(matrix* slice, const matrix* parent, int16_t dim, int32_t count) {
  if (slice == nullptr || parent == nullptr || slice->data == nullptr)
    Bug("m_moveslice(): called with NULL or invalid matrix");
  CheckDim(dim, "dimension argument to m_movelice() must be from 1 to %d");
  // In a default-packed 4 x 6 parent, dim 2 and count 2 move the slice by 8 doubles. The caller
  // keeps it inside the parent.
  slice->data += static_cast<int64_t>(count) * parent->step[dim - 1];
}

}  // namespace kelvora
