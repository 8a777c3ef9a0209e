// Labelled value printers for debugging: the label is the text of the printed expression.
#include "host/mex_api.h"
#include "runtime/console.h"

namespace kelvora {

// The int argument keeps -1 apart from the character codes. Codes outside printable ASCII come out
// in hexadecimal after a percent sign, so a newline (10) prints as %0A.
void ReportCharValue(const char* label, int32_t c) {
  if (c == -1)
    mexPrintf("%s = EOF\n", label);
  else if (c >= 32 && c <= 126)
    mexPrintf("%s = '%c'\n", label, c);
  else
    mexPrintf("%s = %%%02X\n", label, static_cast<unsigned>(c));
}

void ReportCStringValue(const char* label, const char* text) {
  if (text == nullptr)
    mexPrintf("%s = NULL\n", label);
  else
    mexPrintf("%s = \"%s\"\n", label, text);
}

int ReportListOfDoublesValue(const char* label, const double* values, int32_t n) {
  if (values == nullptr) return mexPrintf("%s = NULL\n", label);
  int printed = mexPrintf("%s = {", label);
  // The last value gets an empty separator, so an n of 0 or less prints just the braces.
  for (int32_t i = 0; i < n; i++) printed += mexPrintf("%lg%s", values[i], i + 1 < n ? ", " : "");
  mexPrintf("}\n");
  return printed;
}

}  // namespace kelvora
