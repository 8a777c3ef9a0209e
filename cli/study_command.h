// kelvora study TABLE ...: a whole study from one table (arguments after "study").
#pragma once

#include <string>
#include <vector>

#include "study/study.h"

namespace kelvora::cli {

// Returns the exit status: 0 every group fitted, 1 a group or the table failed, 2 usage.
int RunStudyCommand(int argc, char** argv);

// Reports the groups (or units, named by `by`) that failed on standard error and writes the
// tables (-O DIR, or JSON on standard output) and the summary; the exit status of a study.
int WriteStudyResult(const study::StudyResult& result, const std::vector<std::string>& by,
                     const std::string& outDir, bool json, bool summary);

}  // namespace kelvora::cli
