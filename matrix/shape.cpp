// Sizes, steps and the exchange of dimensions.
#include <cstdarg>
#include <utility>

#include "matrix/internal.h"

namespace kelvora {

using namespace matrix_detail;

// Changes and reads the shape of a matrix without touching its elements. Setting sizes leaves
// steps and cursor as they were, so a caller that needs other steps sets them afterwards with
// m_asetsteps, which also brings the offset up to date. Sizes past the last dimension are kept at
// 1, which lets the counts and products here run over all kMaxDims entries.
matrix* m_asetsize(matrix* m, int16_t n, const int32_t* sizes) {
  if (m == nullptr) return nullptr;
  CheckDim(n, "dimension argument to m_asetsize() must be from 1 to %d");
  m->nDims = n;
  for (int d = 0; d < kMaxDims; d++) m->size[d] = d < n ? sizes[d] : 1;
  return m;
}

matrix* m_setsize(matrix* m, int n, ...) {
  if (m == nullptr) return nullptr;
  CheckDim(n, "dimension argument to m_asetsize() must be from 1 to %d");
  int32_t sizes[kMaxDims];
  va_list ap;
  va_start(ap, n);
  for (int d = 0; d < n; d++) sizes[d] = va_arg(ap, int);
  va_end(ap);
  return m_asetsize(m, n, sizes);
}

matrix* m_asetsteps(matrix* m, const int32_t* steps) {
  if (m == nullptr) return nullptr;
  // Null asks for default packing, computed from the current sizes, so these must be set first.
  if (steps == nullptr) {
    DefaultSteps(m, m->nDims);
  } else {
    for (int d = 0; d < kMaxDims; d++) m->step[d] = d < m->nDims ? steps[d] : 0;
  }
  // The cursor keeps its indices; its element offset follows the new steps.
  RecomputeOffset(m);
  return m;
}

int32_t m_getsize(const matrix* m, int16_t dim) {
  if (m == nullptr) return 0;
  CheckDim(dim, "dimension argument to m_getsize() must be from 1 to %d");
  return m->size[dim - 1];
}

int32_t m_getstep(const matrix* m, int16_t dim) {
  if (m == nullptr) return 0;
  CheckDim(dim, "dimension argument to m_getsize() must be from 1 to %d");
  return m->step[dim - 1];
}

// Scans from the top for a size other than 1: sizes 3, 1, 4 count as 3 dimensions, 1 x 5 as 2, and
// 1 x 1 as 0.
int16_t m_countdims(const matrix* m) {
  if (m == nullptr) return 0;
  for (int d = kMaxDims; d >= 1; d--)
    if (m->size[d - 1] != 1) return static_cast<int16_t>(d);
  return 0;
}

int32_t m_mass(const matrix* m) {
  if (m == nullptr) return 0;
  int64_t mass = 1;
  for (int d = 0; d < kMaxDims; d++) mass *= m->size[d];
  return static_cast<int32_t>(mass);
}

// Size, step and position travel together, so the sum behind the offset is unchanged and the
// cursor stays on its element. nDims is recounted and may shrink: 1 x 5 becomes 5 x 1 with nDims
// 1, so a second swap need not bring back the old count.
matrix* m_swapdims(matrix* m, int16_t dim1, int16_t dim2) {
  if (m == nullptr) return nullptr;
  CheckDim(dim1, "dimension argument to m_swapdims() must be from 1 to %d");
  CheckDim(dim2, "dimension argument to m_swapdims() must be from 1 to %d");
  int a = dim1 - 1, b = dim2 - 1;
  std::swap(m->size[a], m->size[b]);
  std::swap(m->step[a], m->step[b]);
  std::swap(m->pos[a], m->pos[b]);
  m->nDims = m_countdims(m);
  return m;
}

}  // namespace kelvora
