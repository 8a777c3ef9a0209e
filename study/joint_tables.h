// The tables of a unit's joint run: each condition's outcome in a job's tidy form, and the
// unit's rows of models.csv, model_comparisons.csv and coefficients.csv.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/job_description.h"
#include "study/joint_study.h"
#include "study/joint_unit.h"

namespace kelvora::study {

// What a job with the tidy write keys would give of condition c: est, and the params,
// thresholds, slopes and stats bundles with their runs and limits.
jobs::JobOutcome ConditionOutcome(const UnitRun& run, uint16_t c, const JobDescription& d);

void AddUnitRows(JointTables* tables, const std::vector<std::string>& by,
                 const std::vector<std::string>& unitKey, const UnitRun& run,
                 const JobDescription& d);

}  // namespace kelvora::study
