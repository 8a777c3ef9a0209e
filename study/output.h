// Writing a study's tables as CSV, or all of them as one JSON object.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "study/study.h"

namespace kelvora::study {

// A header row and one row per table row, fields separated by commas and quoted (RFC 4180)
// when they hold a comma, a quote, a line break or blanks at either end; lines end in LF.
// Numbers by FormatNumber, booleans as true/false.
void WriteCsv(std::ostream& out, const Table& table);

// {"seed": S, "params": [rows], "thresholds": [...], "slopes": [...], "fits": [...],
//  "blocks": [...], "comparisons": [...]} (and every other table of TableNames): each row an object keyed by column name; numbers
// as in CSV, NaN and the infinities as the strings "NaN", "Inf" and "-Inf"; "comparisons"
// only when the study has them, written as they are made. The caller checks `out`.
void WriteJson(std::ostream& out, const StudyResult& result);

// The names of the tables, in their order: params, thresholds, slopes, (with #psi_cuts)
// psi_thresholds and psi_slopes, fits, blocks and, when the study has them, comparisons.
std::vector<std::string> TableNames(const StudyResult& result);

// Writes table `name` of the result as CSV (as WriteCsv does). The comparisons are written
// as they are made, in bounded memory; the caller checks `out` afterwards.
void WriteTableCsv(std::ostream& out, const StudyResult& result, const std::string& name);

}  // namespace kelvora::study
