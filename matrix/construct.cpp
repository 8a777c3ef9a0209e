// Construction of matrices and the list of live matrices.
#include <cstdarg>
#include <cstring>

#include "matrix/internal.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora {

using namespace matrix_detail;

// Head of a doubly linked list, newest matrix first, joined through next and prev. Each thread has
// its own list.
thread_local matrix* M_LAST = nullptr;

void m_init() { M_LAST = nullptr; }

// Reads only the first n entries of sizes and steps; dimensions beyond n get size 1, and step 0
// when steps are given. A caller's data pointer is stored as it is and stays unowned.
matrix* m_anew(double* data, int16_t n, const int32_t* steps, const int32_t* sizes) {
  CheckDim(n, "dimension argument to m_new() must be from 1 to %d");
  matrix* m = New<matrix>();
  m->nDims = n;
  m->outputName = nullptr;
  m->title = nullptr;
  m->outputArg = 0;
  m->offset = 0;
  m->ownsData = false;
  std::strcpy(m->writeMode, "w");
  std::strcpy(m->format, "%lg");
  for (int d = 0; d < kMaxDims; d++) {
    m->pos[d] = 0;
    m->size[d] = d < n ? sizes[d] : 1;
  }
  if (steps != nullptr) {
    for (int d = 0; d < kMaxDims; d++) m->step[d] = d < n ? steps[d] : 0;
  } else {
    DefaultSteps(m, n);
  }
  m->data = nullptr;
  if (data == M_ALLOCATE)
    m_allocate(m);
  else
    m->data = data;

  m->prev = nullptr;
  m->next = M_LAST;
  if (M_LAST != nullptr) M_LAST->prev = m;
  M_LAST = m;
  return m;
}

matrix* m_new(double* data, int n, ...) {
  CheckDim(n, "dimension argument to m_new() must be from 1 to %d");
  int32_t steps[kMaxDims];
  int32_t sizes[kMaxDims];
  bool withSteps = false;
  va_list ap;
  va_start(ap, n);
  int32_t first = va_arg(ap, int);
  // The first variable argument selects the form: m_new(data, 2, 3, 4) gives sizes 3 and 4, while
  // m_new(data, 2, M_STEPS, 1, 3, 3, 4) gives steps 1 and 3 with the same sizes.
  if (first == M_STEPS) {
    withSteps = true;
    for (int d = 0; d < n; d++) {
      steps[d] = va_arg(ap, int);
      sizes[d] = va_arg(ap, int);
    }
  } else {
    sizes[0] = first;
    for (int d = 1; d < n; d++) sizes[d] = va_arg(ap, int);
  }
  va_end(ap);
  return m_anew(data, n, withSteps ? steps : nullptr, sizes);
}

matrix* m_allocate(matrix* m) {
  if (m == nullptr) return nullptr;
  // Only an owned block is destroyed; a borrowed one is merely let go.
  if (m->data != nullptr && m->ownsData) Destroy(m->data);
  m->data = nullptr;
  int64_t extent = DataExtent(m);
  // Every index is an int32 element offset, so larger blocks could not be addressed.
  if (extent > INT32_MAX)
    VekError("Memory error: failed to allocate block of %lld x %u bytes",
             static_cast<long long>(extent), static_cast<unsigned>(sizeof(double)));
  // The limit above also makes the narrowing to uint32_t lossless. An extent of 0 leaves data
  // null.
  if (extent > 0) m->data = New<double>(static_cast<uint32_t>(extent));
  m->ownsData = true;
  return m;
}

// Nothing here advances M_LAST, so the loop ends only because m_free takes the matrix off the
// list.
matrix* m_clear() {
  while (M_LAST != nullptr) m_free(M_LAST);
  return nullptr;
}

}  // namespace kelvora
