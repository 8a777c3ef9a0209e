// The bad-input battery: one table of inputs that the engine must refuse (or accept with a
// warning) with its own message, run through the embedded host, the command-line program
// and GNU Octave.
#pragma once

#include <string>
#include <vector>

namespace kelvora::battery {

enum class Source {
  WithData,  // the preference text beside the self-test data as the data argument
  TextOnly,  // the preference text alone (data, if any, in #DATA entries)
  Matrix,    // the preference text beside the row's own data matrix
  JobFile,   // the text as a job file, read by the batch loader as the command line reads it
};

struct BadInput {
  std::string name;
  Source source;
  std::string text;
  std::vector<double> rows;  // Matrix: x, second and third column, row after row
  std::string error;         // the call's error message; empty when the call succeeds
  std::string warning;       // a warning the call must give; empty for none
};

const std::vector<BadInput>& BadInputs();

// The self-test data (x, number correct, number wrong), row after row.
const std::vector<double>& SelfTestRows();

}  // namespace kelvora::battery
