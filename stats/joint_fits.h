// The fits of a joint model of several conditions: the fit of the data (each condition's own
// fit first, then the search of theta from them) and the bootstrap's refits.
#pragma once

#include <cstdint>
#include <vector>

#include "fit/fit_context.h"
#include "fit/joint_model.h"
#include "model/model.h"
#include "records/dataset.h"

namespace kelvora {

// What every fit of one joint model reads. `models` are the conditions' models as their own
// fits have them: a parameter is free where theta moves it and fixed at the map's offset
// elsewhere. CompleteJointSetup fills in the rest.
struct JointSetup {
  ParameterMap map;
  std::vector<Model> models;
  std::vector<Model> jointModels;  // the same with every prior counted once (CountSharedPriorsOnce)
  // Every theta moves one parameter of one condition: the joint fit is each condition's own
  // fit, and is done as that.
  bool separable = false;
};
void CompleteJointSetup(JointSetup& setup);

using ConditionData = std::vector<const DataSet*>;

// The joint objective's context over `data` (one data set per condition).
JointContext MakeJointContext(const JointSetup& setup, const ConditionData& data);

// theta whose parameters come closest, in least squares, to `params` (4 per condition;
// conditions with a NaN value are left out of that parameter's equations). Exact where the
// parameters are the map's image of some theta.
void ThetaFromParams(const ParameterMap& map, const double* params, double* theta);

// The fit of the data: each condition fitted on its own, then, unless the setup is
// separable, the joint search from the theta closest to those fits (a condition whose own fit
// fails starts from the fit of all conditions' blocks together). 0, or -1 with theta NaN.
// `converged` (when given) receives whether the fit reached the maximum.
int16_t FitJointData(const JointSetup& setup, const ConditionData& data, double* theta,
                     bool* converged = nullptr);

// The joint search of `data` from `start` (the fuller of two nested models from the lesser's
// estimate); 0, or -1 with theta NaN.
int16_t FitJointFrom(const JointSetup& setup, const ConditionData& data, const double* start,
                     double* theta, bool* converged = nullptr);

// How the bootstrap's refits start: from the data's theta, with a guess or lapse rate below
// 0.01 lifted to 0.01 as in a single fit's refits, and the search's first steps there. For a
// separable setup, each condition's refit context (its model's form and first steps).
struct JointRefitPlan {
  std::vector<double> start;
  std::vector<double> sizes;
  std::vector<FitContext> single;
  std::vector<double> singleStart;  // 4 per condition, in each context's form
};
JointRefitPlan PlanJointRefits(const JointSetup& setup, const ConditionData& data,
                               const double* theta);
// The same plan started from theta (nudged as above), its first steps kept: the inner refits
// of the double bootstrap start from their outer run's refit.
JointRefitPlan RestartAt(const JointSetup& setup, const JointRefitPlan& plan, const double* theta);
// One refit of `data` (the blocks of the data with simulated counts); 0, or -1 with theta NaN.
// `converged` (when given) receives whether the refit reached the maximum.
int16_t RefitJoint(const JointSetup& setup, const JointRefitPlan& plan, const ConditionData& data,
                   double* theta, bool* converged = nullptr);

// The log-likelihood of `data` at theta, binomial coefficients included (as R's logLik of a
// binomial glm), and that of the saturated model (every block's own proportion).
double JointLogLikelihood(const JointSetup& setup, const ConditionData& data, const double* theta);
double SaturatedLogLikelihood(const ConditionData& data);

}  // namespace kelvora
