// Printing a matrix as a table of rows and columns.
#include "matrix/internal.h"
#include "runtime/console.h"

namespace kelvora {

using namespace matrix_detail;

int m_report(FILE* stream, matrix* m, const char* separator, const char* lineEnd) {
  if (m == nullptr) return 0;
  if (separator == nullptr) separator = "";
  if (lineEnd == nullptr) lineEnd = "";
  int printed = 0;
  if (m->title != nullptr && m->title[0] != '\0') printed += mex_fprintf(stream, "#%s\n", m->title);
  if (m_mass(m) == 0 || m->data == nullptr) return printed;

  const char* format = IsValueFormat(m->format) ? m->format : "%lg";
  // The table at the cursor's position in every dimension above the second.
  const double* origin = m->data + m->offset - static_cast<int64_t>(m->pos[0]) * m->step[0] -
                         static_cast<int64_t>(m->pos[1]) * m->step[1];
  for (int32_t row = 0; row < m->size[0]; row++) {
    for (int32_t column = 0; column < m->size[1]; column++) {
      if (column > 0) printed += mex_fprintf(stream, "%s", separator);
      double value = origin[static_cast<int64_t>(row) * m->step[0] +
                            static_cast<int64_t>(column) * m->step[1]];
      printed += mex_fprintf(stream, format, value);
    }
    printed += mex_fprintf(stream, "%s", lineEnd);
  }
  return printed;
}

}  // namespace kelvora
