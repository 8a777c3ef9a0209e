// Small helpers of the run driver over result matrices.
#include <cstring>
#include <strings.h>

#include "engine/core_internal.h"

namespace kelvora::core_detail {

bool HasOutputName(const matrix* m) {
  if (m == nullptr || m->outputName == nullptr) return false;
  return !IsNoOutputName(m->outputName);
}

void FillInWalkOrder(matrix* m, const double* values, uint32_t n) {
  // The loop below stores before it tests, so nothing to store or nowhere to store it must be
  // caught here.
  if (n == 0 || !m_first(m)) return;
  uint32_t i = 0;
  do {
    *m_val(m) = values[i++];
  } while (i < n && m_next(m));
  // The walk moved the matrix's own cursor; later users find it back at the start.
  m_first(m);
}

double* FirstRowElement(matrix* m, int32_t column) {
  // The address is taken relative to the cursor, so it is rewound first.
  m_first(m);
  return m_addr(m, 2, column);
}

}  // namespace kelvora::core_detail
