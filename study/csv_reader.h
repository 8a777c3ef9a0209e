// Reading an experiment's table: CSV (RFC 4180: quoted fields with embedded separators,
// quotes and line breaks, CRLF or LF, a UTF-8 byte-order mark ignored) or tab-separated text.
#pragma once

#include <string>

#include "study/table.h"

namespace kelvora::study {

// Parses `text` (first record: the header) into text columns named by the header. `source`
// names the table in messages ("trials.csv", "standard input"). Blank lines are skipped; row
// numbers in messages count the records below the header from 1. False with `error` set when
// the text is no table.
bool ParseDelimited(const std::string& text, char separator, const std::string& source,
                    Table* table, std::string* error);

// The separator for a file name: a tab for names ending in .tsv, else a comma.
char SeparatorFor(const std::string& path);

}  // namespace kelvora::study
