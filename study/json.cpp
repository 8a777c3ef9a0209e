/*
 * Builds JSON text by appending to the caller's string; the forms that return a string wrap the
 * appending ones.
 */
#include "study/json.h"

#include <cmath>

#include "runtime/value_format.h"

namespace kelvora::study {

void AppendJsonString(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Read as unsigned, because a signed UTF-8 byte would be negative and fall into the control
  // character branch.
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(text, out);
  return out;
}

void AppendJsonNumber(double value, std::string& out) {
  static const ValueFormat kEveryBit("%.17g");
  if (std::isnan(value))
    out += "\"NaN\"";
  else if (std::isinf(value))
    out += value > 0 ? "\"Inf\"" : "\"-Inf\"";
  else
    kEveryBit.Append(value, out);
}

std::string JsonNumber(double value) {
  std::string out;
  AppendJsonNumber(value, out);
  return out;
}

}  // namespace kelvora::study
