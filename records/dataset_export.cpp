// A data set back in the user's layout: as a matrix, or printed to the console.
#include "records/dataset.h"
#include "runtime/console.h"
#include "runtime/errors.h"

namespace kelvora {

void ExportDataSet(const DataSet* data, matrix* m, const double* order) {
  const int32_t n = data->nPoints;
  m_setsize(m, 2, n, 3);
  m_asetsteps(m, nullptr);
  m_allocate(m);
  m_first(m);
  if (n == 0) return;
  const int32_t rowStep = m_getstep(m, 1), colStep = m_getstep(m, 2);
  for (int32_t i = 0; i < n; i++) {
    const double where = order ? order[i] : i;
    if (!(where >= 0 && where < n)) Bug("ExportDataSet() received row %lg of %d", where, n);
    const int32_t row = static_cast<int32_t>(where);
    const double r = data->nRight[i], w = data->nWrong[i];
    double* cell = m->data + row * rowStep;
    cell[0] = data->x[i];
    cell[colStep] = (gDataFormat == 2 || gDataFormat == 3) ? r : r / (r + w);
    cell[2 * colStep] = gDataFormat == 2 ? w : r + w;
  }
}

void ReportDataSet(const DataSet* data) {
  for (uint16_t i = 0; i < data->nPoints; i++) {
    const double x = data->x[i], r = data->nRight[i], w = data->nWrong[i];
    switch (gDataFormat) {
      case 2:
        ConsolePrintf("%3.2lf\t\t%3lg\t%3lg\n", x, r, w);
        break;
      case 3:
        ConsolePrintf("%3.2lf\t\t%3lg\t%3lg\n", x, r, r + w);
        break;
      default:
        ConsolePrintf("%3.2lf\t%5.3lf\t%3lg\n", x, r / (r + w), r + w);
        break;
    }
  }
  ConsolePrintf("\n");
}

}  // namespace kelvora
