// From the experiment's table to groups of pooled blocks, with every check of the table.
#pragma once

#include <string>
#include <vector>

#include "study/study.h"

namespace kelvora::study {

struct PooledGroup {
  std::vector<std::string> key;
  std::vector<Block> blocks;
};

// Groups in order of first appearance, each with its blocks in order of first appearance.
// False with `error` naming the table, row and column of the first fault.
bool PoolGroups(const StudyInput& input, const Options& options, std::vector<PooledGroup>* groups,
                std::string* error);

// The blocks as a job's data: x, correct, wrong, column by column (#matrix_format XRW).
void PutBlocks(const std::vector<Block>& blocks, jobs::JobInput* job);

}  // namespace kelvora::study
