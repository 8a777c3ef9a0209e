// Steps of a whole study that its parts take as well (study/share.cpp): the checks of the
// options and the seed, the key columns, and the order of the groups.
#pragma once

#include <string>
#include <vector>

#include "study/groups.h"
#include "study/study.h"

namespace kelvora::study {

// The options checked before the table is read, and the study's seed (given, drawn for its
// parts, or fresh) in result->studySeed and seedGiven. False with result->error set.
bool CheckStudyOptions(const Options& options, StudyResult* result);

// The columns of a group's key: `by`, then with conditions the condition columns.
std::vector<std::string> KeyColumns(const Options& options);

// Groups in the order of the categorical columns' levels (see Options::levels); a column
// without levels ranks its values by first appearance. Without any levels, nothing moves.
void OrderByLevels(const std::vector<std::vector<std::string>>& levels,
                   std::vector<PooledGroup>* groups);

}  // namespace kelvora::study
