// One experiment of a coverage check: data simulated by the engine from the truth, then
// fitted and bootstrapped by the engine as the job says.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "coverage/coverage.h"
#include "coverage/design.h"
#include "jobs/run_job.h"

namespace kelvora::coverage {

constexpr int kKinds = 6;

// The job's quantities in one order: alpha, beta, gamma, lambda, the thresholds at the
// cuts, the slopes at the cuts.
struct Truth {
  std::vector<double> values;
  double params[4] = {};
};

struct ExperimentPlan {
  std::string simulateText;  // the job simulating one data set from the truth
  std::string fitText;       // the job fitting a data set given as its data argument
  const jobs::JobInput* job = nullptr;
  int32_t seed = 0;
  size_t quantities = 0;
  size_t levels = 0;
  bool bootstrapT = false;
  bool calibrated = false;
  bool posterior = false;
  bool profile = false;
  std::vector<double> conf;
};

struct ExperimentResult {
  bool ok = false;
  std::string error;
  std::vector<double> estimates;     // per quantity
  std::vector<double> limits[kKinds];  // per kind: quantity q, level l at q * levels + l
};

// The truth of the job (its #gen_params, else its fit) with its thresholds and slopes.
bool FindTruth(const jobs::JobInput& job, const JobDesign& design, Truth* truth,
               std::string* error);

bool MakePlan(const jobs::JobInput& job, const JobDesign& design, const Truth& truth,
              ExperimentPlan* plan, std::string* error);

// Experiment `index`; once *stop is true its jobs end at their next progress report.
ExperimentResult RunExperiment(const ExperimentPlan& plan, uint32_t index,
                               const std::atomic<bool>* stop);

}  // namespace kelvora::coverage
