// Printing doubles by a printf format of one value, fast: the format is read once and the digits
// come from std::to_chars, with the same characters snprintf would give.
#pragma once

#include <string>

namespace kelvora {

class ValueFormat {
 public:
  // `format` is a format that IsValueFormat accepts; any other prints as "%lg".
  explicit ValueFormat(const char* format);

  // Appends v as snprintf(format, v) prints it.
  void Append(double v, std::string& out) const;
  std::string operator()(double v) const;

 private:
  char* WriteDigits(double magnitude, char* first, char* last) const;
  void AppendByPrintf(double v, std::string& out) const;

  std::string format_;  // as given, for the conversions printed by snprintf itself
  std::string prefix_, suffix_;  // the literal text around the conversion, "%%" made "%"
  bool byPrintf_ = false;  // %a and %A, and widths or precisions too large for the buffer
  bool left_ = false, plus_ = false, space_ = false, alternate_ = false, zeros_ = false;
  bool upper_ = false;
  char style_ = 'g';  // 'e', 'f' or 'g'
  int width_ = 0;
  int precision_ = 6;
};

}  // namespace kelvora
