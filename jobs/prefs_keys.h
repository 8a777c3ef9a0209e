// Questions about a job's preference text that front ends ask before they add entries of
// their own to it.
#pragma once

#include <string>

namespace kelvora::jobs {

// True when the preference text has an entry for `key` (case ignored), found as the engine
// finds entries.
bool PrefsHaveKey(const std::string& prefs, const std::string& key);

}  // namespace kelvora::jobs
