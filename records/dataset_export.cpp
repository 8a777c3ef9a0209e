// A data set back in the user's layout, as a matrix.
#include "records/dataset.h"
#include "runtime/errors.h"

namespace kelvora {

// Fills m with one row per block and three columns, placing the cells by the matrix's own row and
// column steps.
void ExportDataSet(const DataSet* data, matrix* m, const double* order, uint32_t format) {
  const int32_t n = data->nPoints;
  m_setsize(m, 2, n, 3);
  m_asetsteps(m, nullptr);
  m_allocate(m);
  m_first(m);
  if (n == 0) return;
  const int32_t rowStep = m_getstep(m, 1), colStep = m_getstep(m, 2);
  for (int32_t i = 0; i < n; i++) {
    const double where = order ? order[i] : i;
    // Negated so that a NaN row fails too, before the cast to an integer.
    if (!(where >= 0 && where < n)) Bug("ExportDataSet() received row %lg of %d", where, n);
    const int32_t row = static_cast<int32_t>(where);
    const double r = data->nRight[i], w = data->nWrong[i];
    double* cell = m->data + row * rowStep;
    cell[0] = data->x[i];
    // For 3 right and 1 wrong, format 1 gives 0.75 and 4, format 2 gives 3 and 1, format 3 gives 3
    // and 4.
    cell[colStep] = (format == 2 || format == 3) ? r : r / (r + w);
    cell[2 * colStep] = format == 2 ? w : r + w;
  }
}

}  // namespace kelvora
