#include "cli/emit.h"

#include <cstdio>

#include "study/json.h"

namespace kelvora::cli {

using study::JsonNumber;
using study::JsonString;

namespace {

// Printed whole, however long the format makes the number.
std::string Format(const char* format, double v) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, format, v);
  if (length < 0) return "";
  if (static_cast<size_t>(length) < sizeof buffer) return buffer;
  std::string whole(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(whole.data(), whole.size(), format, v);
  whole.resize(static_cast<size_t>(length));
  return whole;
}

}  // namespace

void WriteText(std::ostream& out, const std::vector<NamedArray>& results,
               const std::string& format) {
  for (const NamedArray& r : results) {
    // A result whose matrix has a format of its own (the seed) keeps it.
    const char* own = r.format.empty() ? format.c_str() : r.format.c_str();
    out << '#' << r.name << '\n';
    for (size_t i = 0; i < r.rows; ++i) {
      for (size_t j = 0; j < r.cols; ++j) {
        if (j > 0) out << '\t';
        out << Format(own, r.data[i + j * r.rows]);
      }
      out << '\n';
    }
  }
}

void WriteJson(std::ostream& out, const std::vector<NamedArray>& results) {
  out << "{";
  for (size_t k = 0; k < results.size(); ++k) {
    const NamedArray& r = results[k];
    out << (k > 0 ? ",\n " : "\n ") << JsonString(r.name) << ": [";
    for (size_t i = 0; i < r.rows; ++i) {
      out << (i > 0 ? ", [" : "[");
      for (size_t j = 0; j < r.cols; ++j)
        out << (j > 0 ? ", " : "") << JsonNumber(r.data[i + j * r.rows]);
      out << "]";
    }
    out << "]";
  }
  out << "\n}\n";
}

}  // namespace kelvora::cli
