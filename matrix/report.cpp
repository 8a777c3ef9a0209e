// Printing a matrix as a table of rows and columns.
#include "matrix/internal.h"
#include "runtime/console.h"

namespace kelvora {

using namespace matrix_detail;

namespace {

// The format comes from the preference text, so it is used only when it holds exactly one
// conversion of a double ("%[flags][width][.precision][l]e/E/f/F/g/G/a/A", "%%" allowed);
// anything else could read arguments that were never passed.
bool IsSingleDoubleFormat(const char* format) {
  int conversions = 0;
  for (const char* c = format; *c != '\0'; c++) {
    if (*c != '%') continue;
    c++;
    if (*c == '%') continue;
    while (*c == '-' || *c == '+' || *c == ' ' || *c == '#' || *c == '0') c++;
    while (*c >= '0' && *c <= '9') c++;
    if (*c == '.') {
      c++;
      while (*c >= '0' && *c <= '9') c++;
    }
    if (*c == 'l') c++;
    switch (*c) {
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        conversions++;
        break;
      default:
        return false;
    }
  }
  return conversions == 1;
}

}  // namespace

int m_report(FILE* stream, matrix* m, const char* separator, const char* lineEnd) {
  if (m == nullptr) return 0;
  if (separator == nullptr) separator = "";
  if (lineEnd == nullptr) lineEnd = "";
  int printed = 0;
  if (m->title != nullptr && m->title[0] != '\0') printed += mex_fprintf(stream, "#%s\n", m->title);
  if (m_mass(m) == 0 || m->data == nullptr) return printed;

  const char* format = IsSingleDoubleFormat(m->format) ? m->format : "%lg";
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
