// The results of one job, gathered from the engine call: the five positional outputs under
// fixed names, then every workspace variable (struct fields flattened to name.field; a
// variable named like one of the outputs is written as workspace.name).
#pragma once

#include <string>
#include <vector>

#include "host/embedded/embedded.h"

namespace kelvora::jobs {

struct NamedArray {
  std::string name;
  size_t rows = 0;
  size_t cols = 0;            // all dimensions after the first, multiplied
  std::vector<double> data;  // column-major
  std::string format;         // printf format of its values; empty: the job's WRITE_FORMAT
};

// Names of the five positional outputs, in position order.
extern const char* const kOutputNames[5];

// The names front ends give results, from the engine: the five outputs, and the members of
// a bundle written whole (#write_pa NAME gives NAME.est, NAME.sim, ...), in the engine's order.
std::vector<std::string> OutputNames();
std::vector<std::string> MemberNames();

std::vector<NamedArray> CollectResults(const embedded::CallResult& call);

}  // namespace kelvora::jobs
