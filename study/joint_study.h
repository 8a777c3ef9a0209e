// Studies with conditions: the conditions of each unit (a group of the `by` columns) fitted
// jointly under one model, bootstrapped together, and compared with other models by
// likelihood ratio. Each (unit, condition) comes back as a group whose outcome holds what a
// job with the tidy write keys would (its parameters, thresholds and slopes with their runs
// and limits, its goodness of fit), so that the study's tables are made as for single fits.
#pragma once

#include <string>
#include <vector>

#include "study/job_description.h"
#include "study/study.h"

namespace kelvora::study {

// What the study's tables need of each (unit, condition) group beyond its outcome.
struct JointGroupExtras {
  JobDescription description;
  std::vector<double> psi;  // the joint fit's psi at each block
  std::string words[4];     // free, shared, fixed or modelled, per parameter
};

struct JointTables {
  Table models, modelComparisons, coefficients;
};

// Runs every unit of the study (`groups` pooled by the by and condition columns, in order of
// first appearance; `seed` the study's seed): fills each group's outcome and extras, and the
// joint tables. False with `error` set when the study is refused before any fit (a bad model
// specification, a covariate that varies within a condition, ...); a unit that cannot be
// fitted fails its groups only.
bool RunJointStudy(const StudyInput& input, const Options& options, int32_t seed,
                   std::vector<GroupResult>* groups, std::vector<JointGroupExtras>* extras,
                   JointTables* tables, std::string* error);

}  // namespace kelvora::study
