// The parametric bootstrap of a joint fit: every condition drawn from the joint fit and the
// joint model refitted (each condition's blocks drawn and refitted in the order of x, as a single
// fit's bootstrap draws them), with each run's theta, each condition's parameters, thresholds and
// slopes, and the goodness of fit of all cells; percentile and BCa limits of each of them.
#pragma once

#include <cstdint>
#include <vector>

#include "stats/joint_fits.h"

namespace kelvora {

// The quantities of a joint fit in one row: theta, then for each condition its alpha, beta,
// gamma, lambda, its thresholds and its slopes at the cuts.
struct JointLayout {
  uint16_t nTheta = 0;
  uint16_t conditions = 0;
  std::vector<double> cuts;

  size_t PerCondition() const { return 4 + 2 * cuts.size(); }
  size_t Count() const { return nTheta + conditions * PerCondition(); }
  size_t Param(uint16_t c, int k) const { return nTheta + c * PerCondition() + k; }
  size_t Threshold(uint16_t c, size_t i) const { return Param(c, 0) + 4 + i; }
  size_t Slope(uint16_t c, size_t i) const { return Param(c, 0) + 4 + cuts.size() + i; }
};

// The row of quantities at theta.
void JointQuantities(const JointSetup& setup, const JointLayout& layout, const double* theta,
                     double* row);

// The delta-method variance g_q' I^-1 g_q of every quantity q of the row at theta, with I the
// expected information of theta on `data` (the likelihood's and the priors' curvature) and g_q
// the quantity's gradient in theta (0 for a quantity that theta does not move, a fixed
// parameter). False, with every variance NaN, where I is not positive definite.
bool JointVariances(const JointSetup& setup, const JointLayout& layout, const ConditionData& data,
                    const double* theta, double* variances);

// Deviance, and the correlations of the deviance residuals with psi (r_pd) and with the
// order of the cells (r_kd), over all cells (the conditions in turn, each one's blocks in
// order); `perCondition` (when given) gets the same of each condition's own blocks.
struct FitStatistics {
  double deviance = 0, rpd = 0, rkd = 0;
};
// `order` (when given): per condition, the position of each block in the order r_kd follows
// (the data's blocks are simulated sorted by x, as a single fit's are).
FitStatistics JointFitStatistics(const JointSetup& setup, const ConditionData& data,
                                 const double* theta, std::vector<FitStatistics>* perCondition,
                                 const std::vector<std::vector<double>>* order = nullptr);

struct JointBootstrap {
  uint32_t runs = 0;
  size_t count = 0;                  // quantities per run
  std::vector<double> quantities;    // runs x count, run by run; NaN where the refit failed
  std::vector<FitStatistics> all;    // per run: of all cells at the run's refit
  std::vector<FitStatistics> each;   // runs x conditions
  // Per run, the gradient in theta of the log posterior of the run's data at the data's
  // theta: the scores whose skewness gives the BCa acceleration.
  std::vector<double> scores;        // runs x nTheta
  // With the double bootstrap: per run and quantity the share u_r of its inner runs' estimates
  // below the data's (ties half, continuity-corrected as a single fit's), and whether all lay
  // on one side; NaN where the run's refit or half of its inner refits failed.
  std::vector<double> shares, censored;  // runs x count
  // With bootstrap-t: per run and quantity the run's deviation from the data's estimate
  // rescaled by the ratio of the delta-method standard errors at the data's fit and at the
  // run's refit, est + (sim - est) sqrt(v_data / v_run); NaN where the refit failed or either
  // information is singular.
  std::vector<double> tvalues;  // runs x count
  uint32_t failed = 0;
  uint32_t unconverged = 0;  // refits that stopped short of the maximum (their rows count)
  uint32_t singular = 0;     // refits (that worked) without bootstrap-t values
};

// With innerRuns > 0, every run is bootstrapped in turn (the double bootstrap of #calibrate):
// innerRuns data sets drawn from its refit, from a stream seeded by InnerSeed(seed, run), each
// refitted from the run's refit. With bootstrapT, every run's bootstrap-t values.
JointBootstrap RunJointBootstrap(const JointSetup& setup, const JointLayout& layout,
                                 const ConditionData& data, const double* theta, uint32_t runs,
                                 int32_t seed, unsigned threads, uint32_t innerRuns = 0,
                                 bool bootstrapT = false);

// The percentile limits (quant), the BCa limits (lims) and, with the double bootstrap, the
// calibrated limits (clims) and, with bootstrap-t values, the bootstrap-t limits (tlims: 2 est
// - Q(1 - p) of the values, as a single job's) of every quantity at the levels `conf`, each
// conf.size() x count, level by level.
struct JointLimits {
  std::vector<double> quant, lims, clims, tlims;
  std::vector<double> bc, acc;   // per quantity: the BCa bias correction z0 and acceleration a
  std::vector<double> clevels;   // the calibrated levels the clims were read at
  std::vector<double> censored;  // count: per quantity the runs whose share is censored
};
JointLimits JointBootstrapLimits(const JointSetup& setup, const JointLayout& layout,
                                 const ConditionData& data, const double* theta,
                                 const JointBootstrap& bootstrap, const std::vector<double>& conf);

// The bootstrap of a likelihood-ratio test: runs drawn from the lesser model's fit, each
// refitted under the lesser model (from its fit to the data) and under the fuller one (from
// the run's lesser estimate). tlr per run, NaN where either refit failed; `unconverged` counts
// the runs (not failed) of which either refit stopped short of the maximum.
struct ComparisonRuns {
  std::vector<double> tlr;
  uint32_t failed = 0;
  uint32_t unconverged = 0;
};
ComparisonRuns RunComparisonBootstrap(const JointSetup& lesser, const JointSetup& fuller,
                                      const ConditionData& data, const double* lesserTheta,
                                      uint32_t runs, int32_t seed, unsigned threads);

}  // namespace kelvora
