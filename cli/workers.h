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

// Why the jobs cannot run together ("" when they can): standard input named twice, or two
// jobs that would write the same JOB.out.
std::string ConflictingJobs(const ManyJobs& many);

// Creates the output folder (and its parents) when it does not exist. False with `error`.
bool MakeOutputFolder(const std::string& folder, std::string* error);

// Writes JOB.out (and JOB.log with the engine's console text and warnings) per job and
// prints one summary line per job to standard output, in job order. Returns the number of
// jobs that failed. SIGINT, SIGTERM or SIGHUP stops the running workers, and then this
// process, by the same signal.
int RunManyJobs(const ManyJobs& many);

}  // namespace kelvora::cli
