#include "runtime/console.h"

namespace kelvora {

// Formats come from the preference text, so one is used only when it holds exactly one
// conversion of a double ("%[flags][width][.precision][l]e/E/f/F/g/G/a/A", "%%" allowed);
// anything else could read arguments that were never passed.
bool IsValueFormat(const char* format) {
  if (format == nullptr) return false;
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

}  // namespace kelvora
