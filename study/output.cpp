/*
 * Writes a study's tables to a stream, one at a time as CSV or all together as one JSON object. A
 * table held whole in the result is found by name and written directly; the comparisons are drawn
 * from ComparisonRows in chunks, so they are never all in memory. Both formats stop asking for
 * chunks once the stream has failed.
 */
#include "study/output.h"

#include <cmath>
#include <cstdio>

#include "study/comparisons.h"

#include "study/json.h"

namespace kelvora::study {

namespace {

// Quotes inside a quoted field are doubled: a,"b" becomes "a,""b""".
std::string CsvField(const std::string& text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string JsonValue(const Column& c, size_t row) {
  switch (c.kind) {
    case Kind::kNumber:
      // As in CSV (the shortest text that reads back the same), NaN and Inf as strings.
      return std::isfinite(c.numbers[row]) ? FormatNumber(c.numbers[row])
                                           : JsonString(FormatNumber(c.numbers[row]));
    case Kind::kText:
      return JsonString(c.texts[row]);
    case Kind::kBoolean:
      return c.booleans[row] ? "true" : "false";
  }
  return "null";
}

// first belongs to the caller and outlives the call, so the comma between the last row of one
// chunk and the first of the next is still written.
void WriteJsonRows(std::ostream& out, const Table& t, bool* first) {
  for (size_t i = 0; i < t.rows(); ++i) {
    out << (*first ? "\n  {" : ",\n  {");
    *first = false;
    for (size_t j = 0; j < t.columns.size(); ++j)
      out << (j > 0 ? ", " : "") << JsonString(t.columns[j].name) << ": "
          << JsonValue(t.columns[j], i);
    out << "}";
  }
}

void WriteCsvHeader(std::ostream& out, const Table& table) {
  for (size_t j = 0; j < table.columns.size(); ++j)
    out << (j > 0 ? "," : "") << CsvField(table.columns[j].name);
  out << '\n';
}

void WriteCsvRows(std::ostream& out, const Table& table) {
  for (size_t i = 0; i < table.rows(); ++i) {
    for (size_t j = 0; j < table.columns.size(); ++j)
      out << (j > 0 ? "," : "") << CsvField(table.columns[j].Text(i));
    out << '\n';
  }
}

// Null means the name is not that of a stored table, which the writers take as the sign to produce
// comparisons; names should therefore come from TableNames.
const Table* Whole(const StudyResult& r, const std::string& name) {
  for (const WholeTable& t : WholeTables())
    if (name == t.name) return &(r.*t.table);
  return nullptr;
}

}  // namespace

// This order is also the order of the keys in the JSON object.
std::vector<std::string> TableNames(const StudyResult& result) {
  std::vector<std::string> names = {"params", "thresholds", "slopes"};
  if (!result.psiCuts.empty()) names.insert(names.end(), {"psi_thresholds", "psi_slopes"});
  names.insert(names.end(), {"fits", "blocks"});
  if (result.hasComparisons) names.push_back("comparisons");
  if (result.joint)
    for (const char* name : {"models", "model_comparisons", "coefficients"}) names.push_back(name);
  return names;
}

void WriteCsv(std::ostream& out, const Table& table) {
  WriteCsvHeader(out, table);
  WriteCsvRows(out, table);
}

void WriteTableCsv(std::ostream& out, const StudyResult& result, const std::string& name) {
  if (const Table* table = Whole(result, name)) return WriteCsv(out, *table);
  ComparisonRows rows(result);
  // The header comes from an empty table, so it is written even when there are no comparison rows.
  WriteCsvHeader(out, rows.Empty());
  for (Table chunk; out && rows.Next(&chunk);) WriteCsvRows(out, chunk);
}

void WriteJson(std::ostream& out, const StudyResult& result) {
  out << "{\"seed\": " << result.studySeed;
  for (const std::string& name : TableNames(result)) {
    out << ",\n " << JsonString(name) << ": [";
    bool first = true;
    if (const Table* table = Whole(result, name)) {
      WriteJsonRows(out, *table, &first);
    } else {
      ComparisonRows rows(result);
      for (Table chunk; out && rows.Next(&chunk);) WriteJsonRows(out, chunk, &first);
    }
    // A table without rows closes on the same line, as [].
    out << (first ? "]" : "\n ]");
  }
  out << "\n}\n";
}

}  // namespace kelvora::study
