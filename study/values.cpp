/*
 * Reads the text of a table cell as a number or as a trial outcome. Both parsers trim blanks and
 * ignore case, and ParseOutcome falls back on ParseNumber when no word matches.
 */
#include "study/values.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace kelvora::study {

namespace {

std::string Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool ParseNumber(const std::string& text, double* value) {
  std::string t = Trimmed(text);
  const std::string lower = Lower(t);
  if (lower == "nan") {
    *value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (lower == "inf" || lower == "+inf" || lower == "-inf") {
    *value = (lower[0] == '-' ? -1 : 1) * std::numeric_limits<double>::infinity();
    return true;
  }
  // std::from_chars takes no leading plus, so one is removed; a second one, as in "++5", is
  // refused.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty() || t[0] == '+' || std::isalpha(static_cast<unsigned char>(t.back()))) return false;
  // from_chars alone would also take "infinity" and "nan(...)": only digits get here.
  for (char c : t)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == 'e' ||
          c == 'E' || c == '+'))
      return false;
  // The whole text must be consumed, so "1-2" fails although it starts with a number. A value too
  // large for a double, such as "1e999", fails through `ec`.
  const std::from_chars_result r = std::from_chars(t.data(), t.data() + t.size(), *value);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool ParseOutcome(const std::string& text, bool* correct) {
  const std::string t = Lower(Trimmed(text));
  if (t == "1" || t == "true" || t == "yes" || t == "correct") {
    *correct = true;
    return true;
  }
  if (t == "0" || t == "false" || t == "no" || t == "incorrect") {
    *correct = false;
    return true;
  }
  // Other spellings of the two numbers count too: "1.0" is correct and "0e0" incorrect, while
  // "0.5" is refused.
  double v = 0;
  if (ParseNumber(t, &v) && (v == 0 || v == 1)) {
    *correct = v == 1;
    return true;
  }
  return false;
}

}  // namespace kelvora::study
