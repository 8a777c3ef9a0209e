#include "study/output.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "study/json.h"

namespace kelvora::study {

namespace {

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

void WriteJsonTable(std::ostream& out, const Table& t) {
  out << "[";
  for (size_t i = 0; i < t.rows(); ++i) {
    out << (i > 0 ? ",\n  {" : "\n  {");
    for (size_t j = 0; j < t.columns.size(); ++j)
      out << (j > 0 ? ", " : "") << JsonString(t.columns[j].name) << ": "
          << JsonValue(t.columns[j], i);
    out << "}";
  }
  out << (t.rows() > 0 ? "\n ]" : "]");
}

std::vector<std::pair<std::string, const Table*>> NamedTables(const StudyResult& r) {
  std::vector<std::pair<std::string, const Table*>> tables = {{"params", &r.params},
                                                              {"thresholds", &r.thresholds},
                                                              {"slopes", &r.slopes},
                                                              {"fits", &r.fits},
                                                              {"blocks", &r.blocks}};
  if (r.hasComparisons) tables.emplace_back("comparisons", &r.comparisons);
  return tables;
}

}  // namespace

void WriteCsv(std::ostream& out, const Table& table) {
  for (size_t j = 0; j < table.columns.size(); ++j)
    out << (j > 0 ? "," : "") << CsvField(table.columns[j].name);
  out << '\n';
  for (size_t i = 0; i < table.rows(); ++i) {
    for (size_t j = 0; j < table.columns.size(); ++j)
      out << (j > 0 ? "," : "") << CsvField(table.columns[j].Text(i));
    out << '\n';
  }
}

void WriteJson(std::ostream& out, const StudyResult& result) {
  out << "{\"seed\": " << result.studySeed;
  for (const auto& [name, table] : NamedTables(result)) {
    out << ",\n " << JsonString(name) << ": ";
    WriteJsonTable(out, *table);
  }
  out << "\n}\n";
}

bool WriteDirectory(const std::string& dir, const StudyResult& result, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    *error = "cannot create the directory \"" + dir + "\"";
    return false;
  }
  const std::string suffix = ".tmp." + std::to_string(getpid());
  std::vector<std::pair<fs::path, fs::path>> written;  // temporary -> final
  auto discard = [&] {
    for (const auto& [temporary, final] : written) fs::remove(temporary, ec);
  };
  for (const auto& [name, table] : NamedTables(result)) {
    const fs::path final = fs::path(dir) / (name + ".csv");
    const fs::path temporary = fs::path(dir) / ("." + name + ".csv" + suffix);
    written.emplace_back(temporary, final);
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) WriteCsv(out, *table);
    if (!out || !out.flush()) {
      discard();
      *error = "cannot write \"" + final.string() + "\"";
      return false;
    }
  }
  for (const auto& [temporary, final] : written) {
    fs::rename(temporary, final, ec);
    if (ec) {
      discard();
      *error = "cannot write \"" + final.string() + "\"";
      return false;
    }
  }
  if (!result.hasComparisons) fs::remove(fs::path(dir) / "comparisons.csv", ec);
  return true;
}

}  // namespace kelvora::study
