// Copying with repacking, filling from a generator, and sorted extraction of values.
#include <cstring>

#include "matrix/internal.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {

using namespace matrix_detail;

// Walks both matrices by position rather than by memory order, so a source with gaps between its
// elements arrives packed. A null destination gets a new matrix with the source's shape and
// format.
matrix* m_copy(matrix* destination, matrix* source) {
  if (source == nullptr) return nullptr;
  if (destination != nullptr) {
    for (int d = 0; d < kMaxDims; d++)
      if (destination->size[d] != source->size[d])
        Bug("m_copy(): destination and source dimensions must match");
    if (destination->data == nullptr) {
      DefaultSteps(destination, kMaxDims);
      m_allocate(destination);
    }
  } else {
    // m_anew rejects a dimension count below 1, so a count of 0 is passed as 1 and put back
    // afterwards.
    destination = m_anew(nullptr, source->nDims < 1 ? 1 : source->nDims, nullptr, source->size);
    // A slice of single elements has nDims 0; its sizes beyond that are all 1 anyway.
    destination->nDims = source->nDims;
    std::strcpy(destination->format, source->format);
    if (source->data != nullptr) m_allocate(destination);
  }
  DefaultSteps(destination, kMaxDims);

  SavedCursor sourceCursor = SaveCursor(source);
  SavedCursor destinationCursor = SaveCursor(destination);
  // m_first rewinds the destination and also confirms that it has elements to write to.
  if (HasElements(source) && m_first(destination)) {
    m_first(source);
    do {
      *m_val(destination) = *m_val(source);
      m_next(destination);
    } while (m_next(source));
  }
  RestoreCursor(source, sourceCursor);
  RestoreCursor(destination, destinationCursor);
  return destination;
}

// Leaves the matrix and its cursor as they were. A given out needs room for m_mass(m) values; a
// null one is replaced by a new block handed to the caller. Without elements the result is null,
// even when out was given.
double* m_sortvals(double* out, matrix* m) {
  if (m == nullptr || !HasElements(m)) return nullptr;
  int32_t mass = m_mass(m);
  if (out == nullptr) out = New<double>(static_cast<uint32_t>(mass));
  SavedCursor cursor = SaveCursor(m);
  m_first(m);
  int32_t i = 0;
  do {
    out[i++] = *m_val(m);
  } while (m_next(m));
  RestoreCursor(m, cursor);
  SortAscending(out, static_cast<size_t>(mass));
  return out;
}

}  // namespace kelvora
