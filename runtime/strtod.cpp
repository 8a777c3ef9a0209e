// Number reading that also knows the words for the special values, list separators and
// simple fractions.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/numeric.h"

namespace kelvora {

namespace {

// The length serves both as the prefix to compare and as the number of characters to step over
// after a match.
struct Word {
  const char* text;
  size_t length;
  double sign;
  const double* value;
};

// Settles NaN, infinite and zero operands before dividing: 5/INF gives 0, 1/0 gives INF, -1/0
// gives -INF, and 0/0 or INF/INF gives NaN.
double Fraction(double numerator, double denominator) {
  if (detect_nan(numerator) || detect_nan(denominator)) return NaN;
  bool infNum = detect_inf(numerator);
  bool infDen = detect_inf(denominator);
  if (infDen) return infNum ? NaN : 0.0;
  if (infNum) {
    if (denominator > 0.0) return numerator;
    if (denominator < 0.0) return -numerator;
    return NaN;
  }
  if (denominator != 0.0) return numerator / denominator;
  if (numerator > 0.0) return INF;
  if (numerator < 0.0) return -INF;
  return NaN;
}

}  // namespace

double improved_strtod(const char* text, char** end) {
  // The C library's strtod leaves errno alone on success, so an old ERANGE would make a good
  // number look invalid.
  errno = 0;
  while (std::isspace(static_cast<unsigned char>(*text))) text++;

  const Word words[] = {{"EPS", 3, 1.0, &EPS},
                        {"INF", 3, 1.0, &INF},
                        {"NAN", 3, 1.0, &NaN},
                        {"-EPS", 4, -1.0, &EPS},
                        {"-INF", 4, -1.0, &INF}};
  // Four characters cover the longest word; a shorter text ends in a null, which makes strncmp
  // fail without reading past it.
  char upper[5] = "";
  for (int c = 0; c < 4 && text[c] != '\0'; c++) {
    upper[c] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[c])));
    upper[c + 1] = '\0';
  }

  double value = 0.0;
  char* position = nullptr;
  bool matched = false;
  for (const Word& w : words) {
    if (std::strncmp(upper, w.text, w.length) == 0) {
      value = w.sign * *w.value;
      position = const_cast<char*>(text) + w.length;
      matched = true;
      break;
    }
  }
  // When no number is found, position stays at text, so "abc" yields 0 and reaches the ERANGE
  // branch.
  if (!matched) value = std::strtod(text, &position);

  char next = *position;
  if (next == ',' || next == ';') {
    position++;
  } else if (next == '/') {
    char* denominatorEnd = nullptr;
    // The recursive call also takes the separator after the denominator: "3/4,5" gives 0.75 and
    // leaves the end at "5".
    double denominator = improved_strtod(position + 1, &denominatorEnd);
    value = Fraction(value, denominator);
    position = denominatorEnd;
  } else if (next != '\0' && !std::isspace(static_cast<unsigned char>(next))) {
    // Trailing garbage: callers take ERANGE as the mark of an invalid number.
    errno = ERANGE;
  }
  if (end != nullptr) *end = position;
  return value;
}

}  // namespace kelvora
