// Column-oriented tables: what a study reads (the experiment's table) and what it gives back
// (the tidy results). Each column has a name, a kind and one value per row.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelvora::study {

enum class Kind { kNumber, kText, kBoolean };

struct Column {
  std::string name;
  Kind kind = Kind::kText;
  std::vector<double> numbers;     // kNumber
  std::vector<std::string> texts;  // kText
  std::vector<bool> booleans;      // kBoolean
  // A number column of counts or seeds: whole numbers, which front ends give as integers.
  bool whole = false;

  size_t size() const;
  // The value of row i as the text a CSV file holds (numbers by FormatNumber).
  std::string Text(size_t row) const;

  static Column Numbers(std::string name, std::vector<double> values = {});
  static Column Texts(std::string name, std::vector<std::string> values = {});
  static Column Booleans(std::string name, std::vector<bool> values = {});
  static Column Whole(std::string name, std::vector<double> values = {});
};

struct Table {
  std::vector<Column> columns;

  size_t rows() const { return columns.empty() ? 0 : columns[0].size(); }
  // The first column of that name, or null.
  const Column* Find(const std::string& name) const;
  Column* Find(const std::string& name);
};

// The shortest text that reads back to the same double (std::to_chars), or NaN, Inf, -Inf.
std::string FormatNumber(double value);

}  // namespace kelvora::study
