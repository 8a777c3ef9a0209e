// What a job's preference text sets up, read by the engine's own option reader: the shape,
// which parameters are fixed, the cuts and the confidence levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/bounds.h"
#include "jobs/engine_text.h"
#include "jobs/run_job.h"
#include "model/shape.h"

namespace kelvora::study {

struct JobDescription {
  ShapeFunction shape = nullptr;
  std::string shapeName;
  bool fixed[4] = {false, false, false, false};  // alpha, beta, gamma, lambda
  std::vector<double> cuts;
  std::vector<double> psiCuts;
  std::vector<double> conf;
  uint32_t runs = 0;
  uint16_t nIntervals = 2;  // 1: a yes/no task, whose guess rate is a parameter
  Bounds bounds = {};  // of the free parameters' priors
  bool simulated = false;    // the data come from #gen_params: the estimates are no fit
  bool calibrated = false;  // #calibrate: the bundles have calibrated limits
  bool bootstrapT = false;  // #do_bootstrap_t true: the bundles have bootstrap-t limits
  bool posterior = false;   // #posterior grid: the bundles have the grid posterior
  bool profile = false;     // #profile true: the bundles have profile-likelihood limits
};

// Reads the options of `job` (its data too: the engine needs a data set to read them) as the
// engine does at the start of a call. False with the engine's message in `error`.
bool DescribeJob(const jobs::JobInput& job, JobDescription* description, std::string* error);
// The same from the job's records, inside the host call that read them.
void DescribeRecords(const jobs::JobRecords& records, JobDescription* description);

// The first key of `prefs` that a study refuses (DATA..., MATRIX_FORMAT, WRITE_...), upper
// case, or "" when there is none.
std::string RefusedKey(const std::string& prefs);

// The #RANDOM_SEED of `prefs` (its last entry, read as the engine reads it): false with
// `error` set when it is not a seed the engine takes; *given false when there is none.
bool ReadSeed(const std::string& prefs, bool* given, int32_t* seed, std::string* error);

// The fitted psi at each x, from the estimated parameters; NaN where it cannot be computed.
std::vector<double> FittedPsi(ShapeFunction shape, const double* params,
                              const std::vector<double>& xs);

}  // namespace kelvora::study
