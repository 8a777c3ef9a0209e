// kelvora coverage JOB: the coverage check of a job's design from the shell.
#pragma once

namespace kelvora::cli {

// argv[0] is "coverage". Returns the exit status: 0 success, 1 error, 2 usage error.
int CoverageCommand(int argc, char** argv, unsigned cores);

}  // namespace kelvora::cli
