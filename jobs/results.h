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

std::vector<NamedArray> CollectResults(const embedded::CallResult& call);

}  // namespace kelvora::jobs
