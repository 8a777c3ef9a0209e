// Argument checks, packing and cursor helpers used across the matrix library.
#include <cstring>

#include "matrix/internal.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora::matrix_detail {

// Turns the sizes, steps and cursor of a matrix into positions in its data block. Steps are
// strides counted in doubles, and the cursor's offset is derived from positions and steps, so it
// must be recomputed once either has been rewritten. Products and sums are formed in 64 bits
// before they are stored or compared.
void CheckDim(int32_t dim, const char* message) {
  if (dim < 1 || dim > kMaxDims) Bug(message, static_cast<int>(kMaxDims));
}

// A 2 x 3 matrix with steps 1 and 4 reaches 2 and 12, so its extent is 12.
int64_t DataExtent(const matrix* m) {
  int64_t extent = 0;
  for (int d = 0; d < kMaxDims; d++) {
    int64_t reach = static_cast<int64_t>(m->step[d]) * m->size[d];
    if (reach > extent) extent = reach;
  }
  return extent;
}

// Sizes 2, 3, 4 with n = 3 give steps 1, 2, 6, then zeros.
void DefaultSteps(matrix* m, int16_t n) {
  int64_t product = 1;
  for (int d = 0; d < kMaxDims; d++) {
    m->step[d] = d < n ? static_cast<int32_t>(product) : 0;
    product *= m->size[d];
  }
}

bool IsDefaultPacked(const matrix* m) {
  int64_t product = 1;
  for (int d = 0; d < m->nDims; d++) {
    if (m->step[d] != product) return false;
    product *= m->size[d];
  }
  return true;
}

void RecomputeOffset(matrix* m) {
  int64_t offset = 0;
  for (int d = 0; d < kMaxDims; d++) offset += static_cast<int64_t>(m->pos[d]) * m->step[d];
  m->offset = static_cast<int32_t>(offset);
}

bool HasElements(const matrix* m) {
  if (m->data == nullptr) return false;
  for (int d = 0; d < kMaxDims; d++)
    if (m->size[d] == 0) return false;
  return true;
}

SavedCursor SaveCursor(const matrix* m) {
  SavedCursor saved;
  std::memcpy(saved.pos, m->pos, sizeof saved.pos);
  return saved;
}

void RestoreCursor(matrix* m, const SavedCursor& saved) {
  std::memcpy(m->pos, saved.pos, sizeof saved.pos);
  // Only positions were saved; the offset follows from the current steps.
  RecomputeOffset(m);
}

}  // namespace kelvora::matrix_detail
