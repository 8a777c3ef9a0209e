// kelvora merge DIR...: the parts of a study or coverage check joined into what one run
// writes (arguments after "merge").
#pragma once

namespace kelvora::cli {

// Returns the exit status: 0 merged (and, for a study, every group fitted), 1 a part is
// missing, given twice, damaged or of other work, or a group failed, 2 usage.
int MergeCommand(int argc, char** argv);

}  // namespace kelvora::cli
