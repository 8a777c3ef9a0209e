// kelvora study TABLE ...: a whole study from one table (arguments after "study").
#pragma once

namespace kelvora::cli {

// Returns the exit status: 0 every group fitted, 1 a group or the table failed, 2 usage.
int RunStudyCommand(int argc, char** argv);

}  // namespace kelvora::cli
