// The tidy tables of one job's results, and the helpers the study builds its tables with.
#pragma once

#include <string>
#include <vector>

#include "study/job_description.h"
#include "study/study.h"

namespace kelvora::study {

// Workspace names the tidy write keys give the bundles.
extern const char kParamsResult[];
extern const char kThresholdsResult[];
extern const char kSlopesResult[];
extern const char kPsiThresholdsResult[];
extern const char kPsiSlopesResult[];
extern const char kStatsResult[];
extern const char kSeedResult[];
extern const char kConvergedResult[];

// One result of a job by name, or null.
const jobs::NamedArray* FindResult(const jobs::JobOutcome& outcome, const std::string& name);
// Element (row, col) of a result; NaN when the result is missing or smaller.
double ResultAt(const jobs::JobOutcome& outcome, const std::string& name, size_t row, size_t col);

JobTables MakeJobTables(const JobDescription& description, const jobs::JobOutcome& outcome);

// The warnings of estimates on a bound of their prior that an option can widen, for a
// condition of a joint fit (the engine gives those of a single job's fit itself).
std::vector<std::string> BoundWarnings(const JobDescription& d, const jobs::JobOutcome& outcome);

// "quant_0.023" and the like: the prefix and the level printed with %g.
std::string LevelColumn(const std::string& prefix, double level);

// Appends the rows of `part` to `into`, each preceded by text columns `names` holding `key`.
// An empty `into` takes its columns from `names` and `part`.
void AppendRows(Table* into, const std::vector<std::string>& names,
                const std::vector<std::string>& key, const Table& part);

}  // namespace kelvora::study
