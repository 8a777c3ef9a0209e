// The coverage check of a job's design: many experiments simulated from a known truth, each
// fitted and bootstrapped exactly as the job says, and for every quantity and interval kind
// the share of experiments whose limits hold the truth.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jobs/run_job.h"

namespace kelvora::coverage {

enum class Kind { kPercentile, kBCa, kBootstrapT, kCalibrated, kPosterior, kProfile };
// "percentile", "bca", "bootstrap_t", "calibrated", "posterior", "profile"
const char* KindName(Kind kind);

// One interval of one quantity at one symmetric pair of confidence levels. Shares are of
// the experiments that did not fail; below + above + nan + coverage = 1.
struct IntervalRow {
  std::string quantity;  // alpha, beta, gamma, lambda, threshold, slope
  double cut = 0;        // NaN for parameters
  Kind kind = Kind::kPercentile;
  double lowerLevel = 0, upperLevel = 0;
  uint32_t experiments = 0;
  double coverage = 0, below = 0, above = 0, nan = 0;
  double coverageSe = 0, belowSe = 0, aboveSe = 0, nanSe = 0;  // Monte Carlo standard errors
};

struct EstimateRow {
  std::string quantity;
  double cut = 0;  // NaN for parameters
  double truth = 0, mean = 0, bias = 0, rmse = 0;
  uint32_t experiments = 0;  // estimates that were numbers
};

struct Failure {
  std::string message;
  uint32_t count = 0;
};

struct CoverageReport {
  uint32_t experiments = 0;  // simulated
  uint32_t failed = 0;       // of those, experiments whose simulation or fit failed
  int32_t seed = 0;          // master seed: the job's, or the engine's default
  double truth[4] = {};      // the generating parameters
  std::vector<IntervalRow> intervals;
  std::vector<EstimateRow> estimates;
  std::vector<Failure> failures;  // distinct messages, in order of first appearance
};

struct CoverageOptions {
  uint32_t experiments = 1000;
  unsigned threads = 1;
  // Called after each experiment counted (from one thread at a time).
  std::function<void(uint32_t done, uint32_t total)> progress;
  // Asked on the calling thread about every 50 ms whether to go on; once it says no, the
  // check ends soon after with the error "the coverage check was stopped". Empty: always.
  std::function<bool()> keepGoing;
};

// Runs the check for the job (its options, and its data when not in the text). Free
// parameters only are reported. Memory does not depend on the number of experiments. False
// with `error` set when the job itself cannot be run (bad options or data, a truth that
// cannot be found) or when keepGoing stopped it; failed experiments are counted.
bool RunCoverage(const jobs::JobInput& job, const CoverageOptions& options,
                 CoverageReport* report, std::string* error);

}  // namespace kelvora::coverage
