// The readable summary of a study, the same text in every front end (the command-line
// program's `kelvora study --summary`, Python's Study.summary() and print, R's print and
// summary): the groups, the thresholds with their outermost limits, the comparisons of the
// thresholds, the estimates on a bound of their prior, the groups that could not be fitted
// and the reasons of NaN limits.
#pragma once

#include <string>
#include <vector>

#include "study/study.h"

namespace kelvora::study {

// At most this many rows of differences are shown; the comparisons table holds them all.
constexpr size_t kSummaryComparisons = 24;

std::string StudySummary(const StudyResult& result);

}  // namespace kelvora::study
