// Every key of the preference text described for people: the one table behind the help of
// the command-line program, the key list of the Octave help and docs/options.md. A test
// holds it against the keys the key walk and the output naming accept.
#pragma once

#include <cstddef>

namespace kelvora {

struct OptionHelp {
  const char* group;     // heading the key is listed under
  const char* key;       // as written in the text, in lower case: "shape", "write_th"
  const char* value;     // the value's syntax: "NAME", "N", "LO HI", "true|false", ...
  const char* fallback;  // what holds without the key
  const char* meaning;   // one line
  const char* affects;   // the results it changes
  const char* example;   // entries as written in a job ("\n" between them); "" for none
};

// One member of a result bundle (#write_pa, #write_th, #write_sl, #write_st).
struct BundleMemberHelp {
  const char* suffix;  // "est", as in #write_th_est and th.est
  const char* rows;    // its number of rows
  const char* meaning;
  bool stats;          // also a member of the statistics bundle
};

const OptionHelp* OptionTable(size_t* count);
const BundleMemberHelp* BundleMembers(size_t* count);

// The row of a key (any case, with or without its '#'); a bundle member's key
// (write_th_lims) gives its bundle's row and sets `member`. Null when there is none.
const OptionHelp* FindOptionHelp(const char* key, const BundleMemberHelp** member = nullptr);

}  // namespace kelvora
