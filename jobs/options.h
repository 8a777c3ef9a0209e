// What a job's preference text says, for front ends: the option keys it may hold (to refuse
// an unknown keyword before the engine runs), its entries, and the performance levels and
// confidence levels the engine will use.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelvora::jobs {

// Every option key, upper case, in the engine's order (output keys are not listed).
std::vector<std::string> OptionKeys();

// True when `name` (any case) is an option key or an output key (WRITE_PA_LIMS, WRITE_TH, ...).
bool IsOptionKey(const std::string& name);

// Every entry of the text, in order, as (upper-case name, value), read as the engine reads
// them. False with `error` set when the text cannot be read.
bool Entries(const std::string& prefs, std::vector<std::pair<std::string, std::string>>* entries,
             std::string* error);

// The cuts and confidence levels of the job (fractions, sorted; the defaults when the text
// gives none), and its levels of psi when `psiCuts` is given (none by default), read by the
// engine's own option code. False with `error` set on a bad value.
bool JobLevels(const std::string& prefs, std::vector<double>* cuts, std::vector<double>* conf,
               std::string* error, std::vector<double>* psiCuts = nullptr);

}  // namespace kelvora::jobs
