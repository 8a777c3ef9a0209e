// Writing a study's tables: CSV files in a directory, or one JSON object.
#pragma once

#include <ostream>
#include <string>

#include "study/study.h"

namespace kelvora::study {

// A header row and one row per table row, fields separated by commas and quoted (RFC 4180)
// when they hold a comma, a quote, a line break or blanks at either end; lines end in LF.
// Numbers by FormatNumber, booleans as true/false.
void WriteCsv(std::ostream& out, const Table& table);

// {"seed": S, "params": [rows], "thresholds": [...], "slopes": [...], "fits": [...],
//  "blocks": [...], "comparisons": [...]}: each row an object keyed by column name; numbers
// as in CSV, NaN and the infinities as the strings "NaN", "Inf" and "-Inf"; "comparisons"
// only when the study has them.
void WriteJson(std::ostream& out, const StudyResult& result);

// params.csv, thresholds.csv, slopes.csv, fits.csv, blocks.csv and (with runs) comparisons.csv
// in `dir` (created when missing). Every file is written under a temporary name first; only
// when all are complete are they renamed, each replacing its old version whole. Other files
// in `dir` are left alone; a comparisons.csv of an earlier study is removed when this one has
// none. False with `error` set, and no file changed, when they cannot be written.
bool WriteDirectory(const std::string& dir, const StudyResult& result, std::string* error);

}  // namespace kelvora::study
