// The steps of a coverage check that a whole run and its shares have in common.
#pragma once

#include <cstdint>
#include <string>

#include "coverage/coverage.h"
#include "coverage/design.h"
#include "coverage/experiment.h"
#include "coverage/tally.h"

namespace kelvora::coverage {

struct CheckSetup {
  JobDesign design;
  Truth truth;
  ExperimentPlan plan;  // refers to the job it was made from
};

// Reads the job's design, refuses a job the check cannot use, and finds the truth and the
// plan of its experiments. False with `error` set.
bool PrepareCheck(const jobs::JobInput& job, CheckSetup* setup, std::string* error);

// Runs experiments [first, first + count) as `options` say (threads, progress of these
// experiments, keepGoing) and adds them to `tallies` in their order. False with `error` set
// when keepGoing stopped them.
bool RunExperiments(const CheckSetup& setup, const CoverageOptions& options, uint32_t first,
                    uint32_t count, Tallies* tallies, std::string* error);

}  // namespace kelvora::coverage
