// Writing results as batch-format text (read back by the batch library) or as JSON.
#pragma once

#include <string>
#include <vector>

#include "jobs/results.h"

namespace kelvora::cli {

using jobs::NamedArray;

// Both are formatted on several threads when they are long, with the same characters.

// One entry per result: "#name" on its own line, then one line per row, values printed with
// `format` (a printf format for one double; a result with a format of its own, the seed, is
// printed with that) and separated by tabs.
std::string ResultsText(const std::vector<NamedArray>& results, const std::string& format);

// One JSON object: each result is an array of rows (each an array of numbers). Numbers are
// written with 17 significant digits, so they read back to the same double; NaN and the
// infinities, which JSON cannot express as numbers, are written as the strings "NaN",
// "Inf" and "-Inf".
std::string ResultsJson(const std::vector<NamedArray>& results);

}  // namespace kelvora::cli
