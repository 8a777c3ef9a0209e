// Differences of thresholds and slopes between groups that differ in one grouping column.
#pragma once

#include <vector>

#include "study/job_description.h"
#include "study/study.h"

namespace kelvora::study {

// Percentile limits of the run-by-run differences of two independent bootstraps (at the
// levels `conf`, by the engine's percentile rule) and their two-sided p: twice the smaller
// of (1 + k) / (1 + R) over the two sides, k the differences at or below 0 or at or above 0
// and R the differences, at most 1. NaN differences (runs whose refit failed in either
// group) are left out.
struct Difference {
  std::vector<double> quant;
  double pTwoSided = 0;
  size_t runs = 0;  // the differences that count: runs whose refits gave a value in both groups
};
Difference CompareRuns(const std::vector<double>& first, const std::vector<double>& second,
                       const std::vector<double>& conf);

// The comparisons table of the successful groups (`description` gives the cuts and levels).
Table MakeComparisons(const std::vector<std::string>& by, const std::vector<GroupResult>& groups,
                      const JobDescription& description);

}  // namespace kelvora::study
