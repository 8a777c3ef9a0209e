// One unit of a study with conditions: its plan (conditions, job, models) and its joint run
// (the fit, the bootstrap, the comparisons), inside one host call with the job's records.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "jobs/engine_text.h"
#include "stats/joint_bootstrap.h"
#include "stats/joint_posterior.h"
#include "study/groups.h"
#include "study/joint_spec.h"

namespace kelvora::study {

// One unit as the study plans it before any fit: its conditions, its job and its models.
struct UnitPlan {
  std::vector<std::string> key;
  std::string name;
  int32_t seed = 0;
  std::vector<const PooledGroup*> conditions;
  std::vector<ConditionInfo> infos;
  jobs::JobInput job;
  UnitModel model;
  std::vector<UnitModel> compared;
};

// What one unit's joint run leaves for the tables.
struct UnitRun {
  UnitModel model;
  std::vector<double> theta;
  std::vector<double> estimates;  // the joint layout's row at theta
  FitStatistics all;
  std::vector<FitStatistics> each;
  JointBootstrap bootstrap;
  JointLimits limits;
  JointPosterior posterior;  // with #posterior grid
  std::vector<std::vector<double>> psi;
  // NaN until fitted.
  double logLik = std::numeric_limits<double>::quiet_NaN();
  double saturated = std::numeric_limits<double>::quiet_NaN();
  double trials = 0;
  uint32_t cells = 0;
  bool converged = false;  // the joint fit of the data reached the maximum
  struct Compared {
    UnitModel model;
    double logLik = std::numeric_limits<double>::quiet_NaN();
    std::string lesser, fuller;
    double tlr = std::numeric_limits<double>::quiet_NaN(), df = 0;
    double pChisq = std::numeric_limits<double>::quiet_NaN();
    double pBoot = std::numeric_limits<double>::quiet_NaN();
    bool converged = false;  // the fit of this model to the data reached the maximum
    uint32_t runs = 0, failed = 0;
    uint32_t unconverged = 0;  // runs (not failed) with a refit short of the maximum
  };
  std::vector<Compared> compared;
};

// Refuses (VekError) a job whose options a joint study cannot honour.
void RefuseForConditions(const jobs::JobRecords& job);

// The whole joint run of one unit, inside the host call that read the job's records.
void RunUnit(const jobs::JobRecords& job, const UnitPlan& plan, UnitRun& run);

}  // namespace kelvora::study
