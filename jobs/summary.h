// A readable summary of one job, the same in every front end: the model, the fit, the
// parameters with their bootstrap s.d., thresholds and slopes with percentile and BCa limits
// (and calibrated ones with #calibrate) at every confidence level, and the goodness of fit
// with its cumulative probabilities.
//
//   jobs::SummaryRequest request = jobs::AddSummaryKeys(&input);  // before running the job
//   jobs::JobOutcome outcome = jobs::RunJob(input);
//   std::string text = jobs::SummaryText(outcome, request);
//   jobs::DropSummaryResults(&outcome, request);  // keep only what the job itself asked for
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/bounds.h"
#include "jobs/run_job.h"

namespace kelvora::jobs {

// What a job asks for, as the engine's own option reader sees it.
struct JobSettings {
  std::string model;        // the engine's description of the model, one line per entry
  std::string shape;        // the fitting shape
  std::string genShape;     // the shape the simulations are drawn from
  std::vector<double> cuts;  // levels of F at which thresholds and slopes are taken
  std::vector<double> psiCuts;  // levels of psi, likewise
  std::vector<double> conf;  // confidence levels of the limits
  uint32_t runs = 0;
  bool computeParams = true;
  bool computeStats = true;
  bool posterior = false;    // #posterior grid
  bool logSlopes = false;    // slopes per log10 unit of x
  bool genParamsGiven = false;
  double genParams[4] = {};
  bool genValuesGiven = false;
  bool paramFree[4] = {};   // alpha, beta, gamma, lambda
  Bounds bounds = {};       // of the free parameters' priors
  bool shiftSlopeForm = false;  // the first two free flags are those of threshold and slope
  size_t blocks = 0;        // blocks of trials in the data
  double trials = 0;
};

// Reads a job's options and data the way the engine does, without running it. False with
// `error` set (the engine's message) when the job would fail on them.
bool ReadJobSettings(const JobInput& input, JobSettings* settings, std::string* error);

// The result names of one bundle's members that the summary reads; empty: not written.
struct BundleNames {
  std::string est, sim, lims, quant, clims;  // clims: calibrated limits (#calibrate)
  std::string clevels, ccensored;  // their levels and censored inner shares
  std::string post;                // the grid posterior (#posterior grid)
  std::string plims;               // profile-likelihood limits (#profile true)
  std::string bc, acc;  // the BCa terms, which say why a BCa limit is NaN
};

struct SummaryRequest {
  bool ready = false;  // false: the job's options could not be read, so the job will fail
  JobSettings settings;
  BundleNames thresholds;
  BundleNames slopes;
  BundleNames psiThresholds;  // asked for only when the job has #psi_cuts
  BundleNames psiSlopes;
  BundleNames params;    // of the parameter bundle, only its grid posterior
  std::string postGrid, postEvaluations;
  std::string postDispersion, postDispersionTest;  // #overdispersion beta-binomial
  std::string statsCpe;  // cumulative probabilities of D, r_pd and r_kd
  std::string seed;      // the random seed used
  std::string converged;    // whether the fit of the data reached the maximum
  std::string unconverged;  // how many refits stopped short of it
  std::vector<std::string> added;  // workspace variables only the summary asked for
};

// Adds to the job's preference text the write keys the summary needs, wherever the job does
// not write those results itself, and says under which names they will come back.
SummaryRequest AddSummaryKeys(JobInput* input);

// The summary of a job run after AddSummaryKeys; for a failed job, its error.
std::string SummaryText(const JobOutcome& outcome, const SummaryRequest& request);

// The estimates on a bound of their prior, for a job that fitted its data (none for a job
// whose data are simulated from #gen_params). The summary names each; the engine warns of
// those an option can widen.
std::vector<BoundFlag> BoundFlags(const JobOutcome& outcome, const SummaryRequest& request);

// A number as the summaries print it: five significant digits, and NaN, Inf, -Inf.
std::string SummaryNumber(double v);

// What the summaries say of a bootstrap's refits, one sentence each (none when both counts
// are 0): how many of `runs` failed, and how many stopped short of the maximum.
std::vector<std::string> RefitSentences(size_t runs, size_t failed, size_t unconverged);

// Removes the results that only the summary asked for.
void DropSummaryResults(JobOutcome* outcome, const SummaryRequest& request);

}  // namespace kelvora::jobs
