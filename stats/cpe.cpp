// Cumulative probability of each estimate within its simulated distribution.
#include <cmath>

#include "runtime/errors.h"
#include "stats/elements.h"
#include "stats/gof.h"

namespace kelvora {

using namespace stats_detail;

// Gives a 1 x K row with the share of valid simulated values at or below each column's estimate.
// It returns null, leaving result untouched, unless the estimate is one row with storage and there
// are simulations. A null result is allocated here and handed to the caller.
matrix* CPE(matrix* result, matrix* estimate, matrix* simulated) {
  if (!HasStorage(estimate) || m_getsize(estimate, 1) != 1) return nullptr;
  if (!HasStorage(simulated) || m_getsize(simulated, 1) == 0) return nullptr;
  const int32_t columns = m_getsize(estimate, 2);
  if (m_getsize(simulated, 2) != columns) Bug("CPE(): mismatched number of columns");
  if (result == nullptr) result = m_new(M_ALLOCATE, 2, 1, columns);
  if (result->data == nullptr) m_allocate(result);

  const int32_t rows = m_getsize(simulated, 1);
  for (int32_t c = 0; c < columns; c++) {
    const double est = *At(estimate, 0, c);
    // A failed simulation (NaN) is in neither count.
    int32_t count = 0, valid = 0;
    for (int32_t r = 0; r < rows; r++) {
      const double v = *At(simulated, r, c);
      if (std::isnan(v)) continue;
      valid++;
      if (v <= est) count++;
    }
    double* cell = Element(result, c);
    // The extra 1 keeps the share below 1 and avoids 0 / 0: 3 of 9 gives 0.3, none valid gives 0.
    if (cell != nullptr) *cell = static_cast<double>(count) / (valid + 1);
  }
  return result;
}

}  // namespace kelvora
