// Many jobs at once: each in its own worker process, at most `parallel` at a time.
#pragma once

#include <string>
#include <vector>

namespace kelvora::cli {

struct ManyJobs {
  std::vector<std::string> jobs;        // batch files
  std::vector<std::string> extraPrefs;  // -e TEXT, for every job
  std::string outDir;                   // "" : next to each job
  unsigned parallel = 1;
  bool json = false;
};

// Writes JOB.out (and JOB.log with the engine's console text and warnings) per job and
// prints one summary line per job to standard output, in job order. Returns the number of
// jobs that failed.
int RunManyJobs(const ManyJobs& many);

}  // namespace kelvora::cli
