// What a coverage check needs to know about a job, read by the engine's own option reader:
// its cuts and confidence levels, which parameters are free, its seed and its generating
// distribution.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/run_job.h"

namespace kelvora::coverage {

struct JobDesign {
  std::vector<double> cuts;  // ascending, as the engine holds them
  std::vector<double> conf;  // ascending
  bool free[4] = {};         // alpha, beta, gamma, lambda
  int32_t seed = 0;          // the job's seed, or the engine's default from the clock
  bool genParamsGiven = false;
  bool genValuesGiven = false;
  bool genShapeDiffers = false;
  bool bootstrapT = false;
  bool calibrated = false;  // #calibrate asks for calibrated limits
  bool posterior = false;   // #posterior grid asks for credible limits
  bool profile = false;     // #profile true asks for profile-likelihood limits
  bool computeParams = true;
  uint32_t runs = 0;
  const char* matrixFormat = "XYN";  // the layout the engine writes the job's data back in
};

// Reads the job's options and data as the engine would for a run. False with `error` set
// (the engine's message) when the job cannot be read.
bool ReadDesign(const jobs::JobInput& job, JobDesign* design, std::string* error);

}  // namespace kelvora::coverage
