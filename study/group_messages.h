// What a user can do about a group that could not be fitted: the engine names the step of its
// fit that failed ("transformed regression failed"); the data usually say why.
#pragma once

#include <string>
#include <vector>

#include "study/study.h"

namespace kelvora::study {

// Why blocks like these cannot be fitted, in the user's terms ("1 stimulus level (x = 4); a
// fit needs at least 2", "every trial correct (240 trials); ..."; and where the engine found
// no line to start from (`engineError`), "the same proportion correct (0.5) at every level;
// ..."), or "" when nothing in the blocks themselves explains it.
std::string UnfittableBlocks(const std::vector<Block>& blocks, const std::string& engineError);

}  // namespace kelvora::study
