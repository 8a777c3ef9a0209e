#include "runtime/value_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/console.h"

namespace kelvora {

namespace {

// Widths and precisions up to this are printed here; larger ones (text of hundreds of
// characters for one number) are left to snprintf.
constexpr int kLargestPrinted = 100;
// Room for the longest body printed here: 309 integer digits of %f, the point, the precision.
constexpr size_t kBodyCapacity = 512;

// A run of digits, saturated well above kLargestPrinted.
int ReadCount(const char*& c) {
  int n = 0;
  for (; *c >= '0' && *c <= '9'; c++) n = std::min(10 * n + (*c - '0'), 1000000);
  return n;
}

// Literal text of a format, "%%" read as "%", up to the conversion or the end.
const char* ReadLiteral(const char* c, std::string& text) {
  for (; *c != '\0'; c++) {
    if (*c == '%' && c[1] != '%') break;
    text += *c;
    if (*c == '%') c++;
  }
  return c;
}

// The position of the decimal exponent's letter in a body, or `end` when it has none.
char* FindExponent(char* begin, char* end) { return std::find(begin, end, 'e'); }

// Puts a decimal point at `at`, shifting what follows; the '#' flag asks for one always.
char* InsertPoint(char* at, char* end) {
  std::memmove(at + 1, at, static_cast<size_t>(end - at));
  *at = '.';
  return end + 1;
}

// How many digits the integer part of a magnitude has (0 for a magnitude below 1).
int IntegerDigits(double magnitude) {
  if (magnitude < 1) return 0;
  char digits[kBodyCapacity];
  const char* end = std::to_chars(digits, digits + sizeof digits, std::floor(magnitude),
                                  std::chars_format::fixed, 0)
                        .ptr;
  return static_cast<int>(end - digits);
}

}  // namespace

ValueFormat::ValueFormat(const char* format)
    : format_(IsValueFormat(format) ? format : "%lg") {
  const char* c = ReadLiteral(format_.c_str(), prefix_) + 1;
  for (;; c++) {
    if (*c == '-') left_ = true;
    else if (*c == '+') plus_ = true;
    else if (*c == ' ') space_ = true;
    else if (*c == '#') alternate_ = true;
    else if (*c == '0') zeros_ = true;
    else break;
  }
  width_ = ReadCount(c);
  precision_ = 6;
  if (*c == '.') precision_ = ReadCount(++c);
  if (*c == 'l') c++;
  upper_ = *c >= 'A' && *c <= 'Z';
  style_ = static_cast<char>(upper_ ? *c - 'A' + 'a' : *c);
  ReadLiteral(c + 1, suffix_);
  if (style_ == 'g' && precision_ == 0) precision_ = 1;
  byPrintf_ = style_ == 'a' || width_ > kLargestPrinted || precision_ > kLargestPrinted;
}

std::string ValueFormat::operator()(double v) const {
  std::string text;
  Append(v, text);
  return text;
}

void ValueFormat::Append(double v, std::string& out) const {
  if (byPrintf_) {
    AppendByPrintf(v, out);
    return;
  }
  const bool finite = std::isfinite(v);
  char body[kBodyCapacity];
  char* end = body;
  if (finite) {
    end = WriteDigits(std::fabs(v), body, body + sizeof body);
  } else {
    std::memcpy(body, std::isnan(v) ? (upper_ ? "NAN" : "nan") : (upper_ ? "INF" : "inf"), 3);
    end = body + 3;
  }
  const char sign = std::signbit(v) ? '-' : plus_ ? '+' : space_ ? ' ' : '\0';
  const size_t length = static_cast<size_t>(end - body) + (sign != '\0' ? 1 : 0);
  const size_t pad = static_cast<size_t>(width_) > length ? width_ - length : 0;
  // Zeros go between the sign and the digits; the infinities and NaN are padded with spaces.
  const bool padZeros = zeros_ && !left_ && finite;
  out += prefix_;
  if (!left_ && !padZeros) out.append(pad, ' ');
  if (sign != '\0') out += sign;
  if (padZeros) out.append(pad, '0');
  out.append(body, end);
  if (left_) out.append(pad, ' ');
  out += suffix_;
}

// The digits of a finite magnitude as printf's e, f or g with this precision and '#' flag.
char* ValueFormat::WriteDigits(double magnitude, char* first, char* last) const {
  char* end = first;
  switch (style_) {
    case 'e':
      end = std::to_chars(first, last, magnitude, std::chars_format::scientific, precision_).ptr;
      if (alternate_ && precision_ == 0) end = InsertPoint(first + 1, end);
      break;
    case 'f':
      end = std::to_chars(first, last, magnitude, std::chars_format::fixed, precision_).ptr;
      if (alternate_ && precision_ == 0) *end++ = '.';
      break;
    default:
      if (!alternate_) {
        end = std::to_chars(first, last, magnitude, std::chars_format::general, precision_).ptr;
        break;
      }
      // '#' keeps the trailing zeros that to_chars would strip, so choose the style as C
      // does: X is the exponent that style e gives with precision P - 1, and style f with
      // precision P - 1 - X is used when P > X >= -4.
      end = std::to_chars(first, last, magnitude, std::chars_format::scientific,
                          precision_ - 1).ptr;
      {
        const char* exponent = FindExponent(first, end) + 1;
        if (*exponent == '+') exponent++;
        int x = 0;
        std::from_chars(exponent, end, x);
        if (x < precision_ && x >= -4)
          end = std::to_chars(first, last, magnitude, std::chars_format::fixed,
                              precision_ - 1 - x).ptr;
        else if (x == precision_ && IntegerDigits(magnitude) == precision_)
          // A value of P integer digits that rounds up to 10^P: the C library prints it in
          // style e with the no fraction digits that style f would have had ("1.e+04" for
          // %#.4g of 9999.99), and the text is kept as it was.
          end = std::to_chars(first, last, magnitude, std::chars_format::scientific, 0).ptr;
      }
      if (std::find(first, end, '.') == end) end = InsertPoint(FindExponent(first, end), end);
      break;
  }
  if (upper_) std::replace(first, end, 'e', 'E');
  return end;
}

void ValueFormat::AppendByPrintf(double v, std::string& out) const {
  char buffer[128];
  const int length = std::snprintf(buffer, sizeof buffer, format_.c_str(), v);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof buffer) {
    out.append(buffer, static_cast<size_t>(length));
    return;
  }
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(length) + 1);
  std::snprintf(out.data() + start, static_cast<size_t>(length) + 1, format_.c_str(), v);
  out.resize(start + static_cast<size_t>(length));
}

}  // namespace kelvora
