/*
 * Renders one coverage report as an aligned text table, as two CSV files or as a JSON object. The
 * writers only read the report and send it to a stream, so the caller chooses the destination;
 * WriteCoverageFiles is the one that names files. The table is for reading: it shows shares as
 * percentages with their standard errors, and rounds. CSV and JSON keep shares as fractions and
 * give the standard error of the coverage alone. A NaN cut stands for no cut, blank in the table
 * and CSV and null in JSON. Failure messages appear in the table and JSON, not in the CSV files.
 */
#include "cli/coverage_output.h"

#include <cmath>
#include <cstdio>

#include "cli/file_set.h"
#include "runtime/value_format.h"
#include "study/json.h"

namespace kelvora::cli {

namespace {

using coverage::CoverageReport;
using coverage::EstimateRow;
using coverage::IntervalRow;
using study::JsonNumber;
using study::JsonString;

// NaN and the infinities are spelled out here, so their text doesn't depend on the number format.
// Other values get up to ten significant digits without trailing zeros: 0.5 stays 0.5 and 1/3
// becomes 0.3333333333.
std::string Num(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  static const ValueFormat kTenDigits("%.10g");
  return kTenDigits(v);
}

std::string Cut(double cut) { return std::isnan(cut) ? "" : Num(cut); }

// Takes fractions and prints percentages with one decimal: a share of 0.9512 with standard error
// 0.0068 reads 95.1 ± 0.7. A NaN share gives a dash, whatever its error.
std::string Percent(double share, double se) {
  char buffer[40];
  if (std::isnan(share)) return "-";
  std::snprintf(buffer, sizeof buffer, "%5.1f ± %.1f", 100 * share, 100 * se);
  return buffer;
}

}  // namespace

void WriteCoverageTable(std::ostream& out, const CoverageReport& r) {
  // Reused for each formatted line; snprintf cuts a longer one at 255 characters instead of
  // writing past the end.
  char line[256];
  std::snprintf(line, sizeof line,
                "coverage check: %u experiments, %u failed, seed %d\n"
                "truth: alpha %.6g, beta %.6g, gamma %.6g, lambda %.6g\n\n",
                r.experiments, r.failed, r.seed, r.truth[0], r.truth[1], r.truth[2], r.truth[3]);
  out << line;
  std::snprintf(line, sizeof line, "%-10s %-6s %-12s %-13s %-13s %-13s %-13s %-13s\n",
                "quantity", "cut", "kind", "levels", "coverage %", "below %", "above %",
                "NaN %");
  out << line;
  for (const IntervalRow& i : r.intervals) {
    // Levels 0.025 and 0.975 become 0.025-0.975, which fits the 13-character column.
    const std::string levels = Num(i.lowerLevel) + "-" + Num(i.upperLevel);
    // The widths repeat those of the heading above and must change with them. The temporary
    // strings behind the c_str() calls live until the statement ends, so the pointers hold during
    // the call.
    std::snprintf(line, sizeof line, "%-10s %-6s %-12s %-13s %-13s %-13s %-13s %-13s\n",
                  i.quantity.c_str(), Cut(i.cut).c_str(), coverage::KindName(i.kind),
                  levels.c_str(), Percent(i.coverage, i.coverageSe).c_str(),
                  Percent(i.below, i.belowSe).c_str(), Percent(i.above, i.aboveSe).c_str(),
                  Percent(i.nan, i.nanSe).c_str());
    out << line;
  }
  out << "\n";
  std::snprintf(line, sizeof line, "%-10s %-6s %12s %12s %12s %12s\n", "estimate", "cut",
                "truth", "mean", "bias", "rmse");
  out << line;
  for (const EstimateRow& e : r.estimates) {
    std::snprintf(line, sizeof line, "%-10s %-6s %12.6g %12.6g %12.6g %12.6g\n",
                  e.quantity.c_str(), Cut(e.cut).c_str(), e.truth, e.mean, e.bias, e.rmse);
    out << line;
  }
  // Each message begins with a newline instead of ending with one. As the last row has already
  // ended its line, the first message follows a blank line and the others follow directly. The
  // closing newline is written only if there were failures.
  for (const coverage::Failure& f : r.failures)
    out << "\nfailed " << f.count << "x: " << f.message;
  if (!r.failures.empty()) out << "\n";
}

void WriteCoverageCsv(std::ostream& out, const CoverageReport& r) {
  // The column order here must match the order of the values in the loop. Text is written without
  // quotes, so the format relies on quantities and kind names that hold no comma.
  out << "quantity,cut,kind,lower_level,upper_level,experiments,coverage,below,above,nan,"
         "coverage_se\n";
  for (const IntervalRow& i : r.intervals)
    out << i.quantity << ',' << Cut(i.cut) << ',' << coverage::KindName(i.kind) << ','
        << Num(i.lowerLevel) << ',' << Num(i.upperLevel) << ',' << i.experiments << ','
        << Num(i.coverage) << ',' << Num(i.below) << ',' << Num(i.above) << ','
        << Num(i.nan) << ',' << Num(i.coverageSe) << '\n';
}

void WriteEstimatesCsv(std::ostream& out, const CoverageReport& r) {
  out << "quantity,cut,truth,mean,bias,rmse\n";
  for (const EstimateRow& e : r.estimates)
    out << e.quantity << ',' << Cut(e.cut) << ',' << Num(e.truth) << ',' << Num(e.mean) << ','
        << Num(e.bias) << ',' << Num(e.rmse) << '\n';
}

void WriteCoverageJson(std::ostream& out, const CoverageReport& r) {
  // JSON has no NaN, so a missing cut is written as null.
  auto cut = [](double c) { return std::isnan(c) ? std::string("null") : JsonNumber(c); };
  out << "{\"experiments\": " << r.experiments << ", \"failed\": " << r.failed
      << ", \"seed\": " << r.seed << ",\n \"truth\": [";
  // The separator goes before every element but the first, here and in the lists below, because
  // JSON allows no trailing comma. An empty list still closes properly.
  for (int i = 0; i < 4; i++) out << (i ? ", " : "") << JsonNumber(r.truth[i]);
  out << "],\n \"coverage\": [";
  for (size_t k = 0; k < r.intervals.size(); k++) {
    const IntervalRow& i = r.intervals[k];
    out << (k ? ",\n  " : "\n  ") << "{\"quantity\": " << JsonString(i.quantity)
        << ", \"cut\": " << cut(i.cut) << ", \"kind\": " << JsonString(coverage::KindName(i.kind))
        << ", \"lower_level\": " << JsonNumber(i.lowerLevel)
        << ", \"upper_level\": " << JsonNumber(i.upperLevel)
        << ", \"experiments\": " << i.experiments << ", \"coverage\": " << JsonNumber(i.coverage)
        << ", \"below\": " << JsonNumber(i.below) << ", \"above\": " << JsonNumber(i.above)
        << ", \"nan\": " << JsonNumber(i.nan) << ", \"coverage_se\": " << JsonNumber(i.coverageSe)
        << "}";
  }
  out << "],\n \"estimates\": [";
  for (size_t k = 0; k < r.estimates.size(); k++) {
    const EstimateRow& e = r.estimates[k];
    out << (k ? ",\n  " : "\n  ") << "{\"quantity\": " << JsonString(e.quantity)
        << ", \"cut\": " << cut(e.cut) << ", \"truth\": " << JsonNumber(e.truth)
        << ", \"mean\": " << JsonNumber(e.mean) << ", \"bias\": " << JsonNumber(e.bias)
        << ", \"rmse\": " << JsonNumber(e.rmse) << "}";
  }
  out << "],\n \"failures\": [";
  for (size_t k = 0; k < r.failures.size(); k++)
    out << (k ? ", " : "") << "{\"message\": " << JsonString(r.failures[k].message)
        << ", \"count\": " << r.failures[k].count << "}";
  out << "]}\n";
}

bool WriteCoverageFiles(const std::string& dir, const CoverageReport& report,
                        std::string* error) {
  // Both files are handed over in one call with the functions that write them. These hold the
  // report by reference, so they can be used only while it exists.
  return ReplaceFiles(
      dir,
      {{"coverage.csv", [&](std::ostream& out) { WriteCoverageCsv(out, report); }},
       {"estimates.csv", [&](std::ostream& out) { WriteEstimatesCsv(out, report); }}},
      {}, error);
}

}  // namespace kelvora::cli
