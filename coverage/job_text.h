// The preference text of a job taken apart into its entries and put back together without
// some of them, as the engine's batch reader sees them.
#pragma once

#include <functional>
#include <string>

namespace kelvora::coverage {

// The job's text without the entries for which `drop` is true (it gets the upper-case key).
// Every kept entry is written as "#KEY value" on lines of its own, in the original order;
// comments go. False with `error` set when the text cannot be read.
bool FilterEntries(const std::string& text, const std::function<bool(const std::string&)>& drop,
                   std::string* filtered, std::string* error);

// True for the output keys (WRITE_ and a result name); WRITE_FORMAT is an ordinary option.
bool IsOutputKey(const std::string& key);

}  // namespace kelvora::coverage
