// Reading a job file (options and a #DATA block) for the front ends.
#pragma once

#include <string>

#include "jobs/run_job.h"

namespace kelvora::jobs {

// Reads the job file at `path` ("-" or "stdin": standard input when no such file exists)
// into `input`, followed by `extraPrefs`. A single #DATA block of whole rows becomes the
// data matrix, so that only the options count against the engine's limit on preference
// text (kMaxBatchFileLength); a job with several #DATA blocks, a #DATA in `extraPrefs` or a
// NUL byte is passed on whole, for the engine to judge. A file of bare numbers is all data.
// False with `error` set when the file cannot be read, its data do not read as numbers, or
// its options are too long.
bool LoadJobFile(const std::string& path, const std::string& extraPrefs, JobInput* input,
                 std::string* error);

}  // namespace kelvora::jobs
