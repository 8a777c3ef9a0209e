// kelvora study TABLE ...: a whole study from one table (arguments after "study").
#pragma once

#include <string>

#include "study/study.h"

namespace kelvora::cli {

// Returns the exit status: 0 every group fitted, 1 a group or the table failed, 2 usage.
int RunStudyCommand(int argc, char** argv);

// Reports the groups that failed on standard error and writes the tables (-O DIR, or JSON
// on standard output); the exit status of a study.
int WriteStudyResult(const study::StudyResult& result, const std::string& outDir, bool json);

}  // namespace kelvora::cli
