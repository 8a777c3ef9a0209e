/*
 * Stores table columns as one of three typed vectors, chosen by `kind`, and turns single cells
 * into text. The factory functions set the kind together with its matching vector, and size and
 * Text read only that vector, so the two must be kept in agreement.
 */
#include "study/table.h"

#include <charconv>
#include <cmath>

namespace kelvora::study {

size_t Column::size() const {
  switch (kind) {
    case Kind::kNumber:
      return numbers.size();
    case Kind::kText:
      return texts.size();
    case Kind::kBoolean:
      return booleans.size();
  }
  return 0;
}

std::string Column::Text(size_t row) const {
  switch (kind) {
    case Kind::kNumber:
      return FormatNumber(numbers[row]);
    case Kind::kText:
      return texts[row];
    case Kind::kBoolean:
      return booleans[row] ? "true" : "false";
  }
  return "";
}

Column Column::Numbers(std::string name, std::vector<double> values) {
  Column c;
  c.name = std::move(name);
  c.kind = Kind::kNumber;
  c.numbers = std::move(values);
  return c;
}

Column Column::Whole(std::string name, std::vector<double> values) {
  // `whole` is only a mark on a numeric column; the values remain doubles.
  Column c = Numbers(std::move(name), std::move(values));
  c.whole = true;
  return c;
}

Column Column::Texts(std::string name, std::vector<std::string> values) {
  Column c;
  c.name = std::move(name);
  c.kind = Kind::kText;
  c.texts = std::move(values);
  return c;
}

Column Column::Booleans(std::string name, std::vector<bool> values) {
  Column c;
  c.name = std::move(name);
  c.kind = Kind::kBoolean;
  c.booleans = std::move(values);
  return c;
}

const Column* Table::Find(const std::string& name) const {
  // The first match wins if names repeat. The pointer refers to the table's own column, not a
  // copy.
  for (const Column& c : columns)
    if (c.name == name) return &c;
  return nullptr;
}

Column* Table::Find(const std::string& name) {
  for (Column& c : columns)
    if (c.name == name) return &c;
  return nullptr;
}

std::string FormatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char buffer[32];
  // Gives the shortest text that reads back as the same double, such as "0.1" or "3". That needs
  // at most 24 characters, and no terminator is written, hence the end pointer.
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

}  // namespace kelvora::study
