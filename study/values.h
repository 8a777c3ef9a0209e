// The values of a table's cells as a study reads them: numbers, counts, trial outcomes.
#pragma once

#include <string>

namespace kelvora::study {

// A number in decimal or exponent form, blanks around it allowed, a leading + allowed;
// "NaN", "Inf" and "-Inf" (any case) as well. False when the text is anything else.
bool ParseNumber(const std::string& text, double* value);

// A trial's outcome: 1/0, true/false, yes/no, correct/incorrect (any case, blanks around
// allowed). False when the text is none of these.
bool ParseOutcome(const std::string& text, bool* correct);

}  // namespace kelvora::study
