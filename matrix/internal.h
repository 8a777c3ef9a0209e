// Helpers shared by the matrix sources: argument checks, default packing, cursor saving.
#pragma once

#include <cstdint>

#include "matrix/matrix.h"

namespace kelvora::matrix_detail {

// Raises the internal fault `message` (with %d for the highest dimension) unless
// 1 <= dim <= kMaxDims.
void CheckDim(int32_t dim, const char* message);

// Number of doubles a block needs so that every index reachable through the steps fits:
// the largest step * size over all dimensions (the mass for a default-packed matrix).
int64_t DataExtent(const matrix* m);

// Steps of the default packing for the first n dimensions (1, size1, size1*size2, ...),
// 0 beyond; with n = kMaxDims every dimension gets its running product.
void DefaultSteps(matrix* m, int16_t n);

// True when every dimension up to nDims has the step of the default packing.
bool IsDefaultPacked(const matrix* m);

// offset = sum of pos * step, after steps or positions were changed wholesale.
void RecomputeOffset(matrix* m);

// True when the matrix has data and no size is 0: there is at least one element to visit.
bool HasElements(const matrix* m);

// A copy of the text in a registered block, or null for null or "".

// The cursor of a matrix, kept while an operation walks it.
struct SavedCursor {
  int32_t pos[kMaxDims];
};
SavedCursor SaveCursor(const matrix* m);
void RestoreCursor(matrix* m, const SavedCursor& saved);

}  // namespace kelvora::matrix_detail
