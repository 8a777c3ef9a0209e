// Counting how often the experiments' limits hold the truth.
#pragma once

#include <utility>
#include <vector>

#include "coverage/coverage.h"
#include "coverage/design.h"
#include "coverage/experiment.h"

namespace kelvora::coverage {

// Index pairs (lower, upper) of the levels that are symmetric about 0.5, outermost first.
std::vector<std::pair<size_t, size_t>> SymmetricPairs(const std::vector<double>& conf);

// Fills the interval and estimate rows and the failures of the report from the results, in
// the order of the experiments (so the figures do not depend on who ran them).
void Tally(const JobDesign& design, const Truth& truth,
           const std::vector<ExperimentResult>& results, CoverageReport* report);

}  // namespace kelvora::coverage
