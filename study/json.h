// JSON values for every JSON text the program writes (the results of a job, a study's tables,
// a coverage report): one way to write a string and one to write a number.
#pragma once

#include <string>
#include <string_view>

namespace kelvora::study {

// `text` as a JSON string (RFC 8259), quotes included. The quote and the backslash are
// escaped, line feed, carriage return and tab as \n, \r and \t, every other control character
// (below 0x20) as \u00XX; every other byte is passed through as it is, so UTF-8 text stays
// UTF-8.
void AppendJsonString(std::string_view text, std::string& out);
std::string JsonString(std::string_view text);

// `value` with 17 significant digits, so that it reads back to the same double. NaN and the
// infinities, which JSON numbers cannot express, are the strings "NaN", "Inf" and "-Inf".
void AppendJsonNumber(double value, std::string& out);
std::string JsonNumber(double value);

}  // namespace kelvora::study
