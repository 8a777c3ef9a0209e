// The help on the preference keys, rendered from the one table of them (prefs/option_table.h)
// for every place that shows it.
#pragma once

#include <string>

namespace kelvora::jobs {

// Every key with its value, default and meaning, by group (kelvora --help-options).
std::string OptionsHelpText();

// One key (any case, with or without '#'; a bundle member such as write_th_lims too): its
// meaning, default, the results it affects and an example. Empty for an unknown key.
std::string OptionHelpText(const std::string& key);

// docs/options.md.
std::string OptionsMarkdown();

// The key list of the Octave help text (mex/kelvora.m), each line starting with "##".
std::string OptionsOctaveList();

}  // namespace kelvora::jobs
