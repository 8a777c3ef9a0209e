/*
 * Carries out one unit's joint run: the blocks of each condition are copied into a data set, the
 * unit's model is fitted to all of them together, and estimates, statistics and log-likelihoods
 * are read off that fit. The bootstrap and the grid posterior follow when asked for, both starting
 * from the same theta. The comparisons come last because they read the theta and log-likelihood
 * already stored in the run. Refused jobs and failed fits are reported through VekError.
 */
#include "study/joint_unit.h"

#include <cmath>

#include "records/dataset.h"
#include "runtime/errors.h"
#include "stats/chi_square.h"
#include "stats/joint_simulation.h"
#include "stats/refit.h"

namespace kelvora::study {

namespace {

// Compares one other model with the study's by a likelihood ratio. Either may be the lesser, so
// the nesting test assigns the roles first, and everything after works on lesser and fuller. The
// run's theta and logLik must already be set.
void FitComparison(const JointSetup& mainSetup, UnitRun& run, UnitRun::Compared& other,
                   const ConditionData& data, uint32_t runs, int32_t seed, unsigned threads) {
  JointSetup setup{other.model.map, other.model.models, {}, false};
  CompleteJointSetup(setup);
  bool otherIsLesser = false;
  std::string error;
  if (!OrderByNesting(other.model, run.model, &otherIsLesser, &error))
    VekError("%s", error.c_str());
  std::vector<double> theta(setup.map.nTheta);
  const JointSetup& lesser = otherIsLesser ? setup : mainSetup;
  const JointSetup& fuller = otherIsLesser ? mainSetup : setup;
  std::vector<double> lesserTheta, fullerTheta(fuller.map.nTheta);
  if (otherIsLesser) {
    // Only a lesser other model needs a fit of its own here; when the study's model is the lesser,
    // its theta is already in the run.
    if (FitJointData(setup, data, theta.data(), &other.converged) != 0)
      VekError("the fit of %s failed", other.model.name.c_str());
    lesserTheta = theta;
  } else {
    lesserTheta = run.theta;
  }
  // The fuller model from the lesser's estimate, so that its maximum is at least the
  // lesser's; where the fuller is the study's model, its own fit counts too.
  const uint16_t C = lesser.map.conditions;
  // The lesser's estimate passes to the fuller by way of plain parameters, four per condition in
  // one flat array: with 3 conditions it holds 12 values and condition 2 begins at index 8. The
  // two thetas differ in length and meaning, so one cannot be copied into the other.
  std::vector<double> params(C * 4u), start(fuller.map.nTheta);
  for (uint16_t c = 0; c < C; c++) lesser.map.Apply(lesserTheta.data(), c, &params[c * 4u]);
  ThetaFromParams(fuller.map, params.data(), start.data());
  bool fullerReached = false;
  if (FitJointFrom(fuller, data, start.data(), fullerTheta.data(), &fullerReached) != 0)
    VekError("the fit of the fuller model from the lesser's estimate failed");
  if (!otherIsLesser) other.converged = fullerReached;
  double llLesser = JointLogLikelihood(lesser, data, lesserTheta.data());
  double llFuller = JointLogLikelihood(fuller, data, fullerTheta.data());
  // fmax also passes over a NaN on one side, so a single usable log-likelihood is enough.
  if (otherIsLesser) llFuller = std::fmax(llFuller, run.logLik);
  other.logLik = otherIsLesser ? llLesser : llFuller;
  other.lesser = otherIsLesser ? other.model.name : run.model.name;
  other.fuller = otherIsLesser ? run.model.name : other.model.name;
  // For example, log-likelihoods of -120.5 and -117 give a ratio of 7; thetas of 4 and 6
  // coefficients give 2 degrees of freedom.
  other.tlr = 2 * (llFuller - llLesser);
  other.df = fuller.map.nTheta - lesser.map.nTheta;
  other.pChisq = ChiSquareUpperTail(other.tlr, other.df);
  other.runs = runs;
  // Without runs pBoot stays NaN and the failure counts stay 0.
  if (runs == 0) return;
  const ComparisonRuns sims =
      RunComparisonBootstrap(lesser, fuller, data, lesserTheta.data(), runs, seed, threads);
  // Counts the simulated ratios at least as large as the observed one. With 1000 runs, 1 failed
  // and 49 at least as large, pBoot is (1 + 49) / (1 + 999) = 0.05; the added ones keep it above
  // 0.
  uint32_t atLeast = 0;
  for (double t : sims.tlr) atLeast += !std::isnan(t) && t >= other.tlr;
  other.failed = sims.failed;
  other.unconverged = sims.unconverged;
  WarnOfFailedRefits(sims.failed, runs);
  // Failed refits are left out, never counted as successes.
  other.pBoot = (1.0 + atLeast) / (1.0 + (runs - sims.failed));
}

// A coefficient that moves the threshold or the slope of one condition alone needs that
// condition to have two stimulus values at least.
void RefuseUnidentified(const UnitModel& model, const std::vector<ConditionInfo>& infos,
                        const std::vector<const PooledGroup*>& conditions) {
  const ParameterMap& map = model.map;
  for (uint16_t j = 0; j < map.nTheta; j++) {
    const int k = map.ParameterOf(j);
    // Parameters 0 and 1 are alpha and beta; coefficients of the others are not checked.
    if (k != 0 && k != 1) continue;
    // moved ends as the last condition the coefficient has weight in, so it names the right one
    // only when count is 1.
    int moved = -1, count = 0;
    for (uint16_t c = 0; c < map.conditions; c++)
      if (map.Weight(c, k, j) != 0) moved = c, count++;
    if (count != 1) continue;
    const std::vector<Block>& blocks = conditions[moved]->blocks;
    bool several = false;
    // Comparing with the first block is enough to find a second level: 2, 2, 5 passes and 2, 2, 2
    // is refused.
    for (const Block& b : blocks) several = several || b.x != blocks[0].x;
    if (!several)
      VekError("the condition \"%s\" has 1 stimulus level (x = %g): its own %s needs at least 2 "
               "(share it, or fit it by a model over the conditions)",
               infos[moved].label.c_str(), blocks[0].x, k == 0 ? "alpha" : "beta");
  }
}

}  // namespace

// A joint study draws its runs from the joint fit; its limits are the bootstrap's and the grid
// posterior's.
void RefuseForConditions(const jobs::JobRecords& job) {
  const SimulationSpec* s = job.simulation;
  const Model* m = job.model;
  if (s->genParamsGiven || s->genValues != nullptr || s->genShape != m->shape)
    VekError("#gen_params, #gen_values and #gen_shape cannot be used with conditions: the "
             "bootstrap of a joint fit draws from the joint fit");
  if (job.settings->nPsiCuts > 0) VekError("#psi_cuts cannot be used with conditions yet");
  if (job.settings->profile || job.settings->overdispersion)
    VekError("#profile and #overdispersion cannot be used with conditions yet");
  // Refit false matters only when there are runs to refit, so it is let through with 0 runs.
  if (!job.settings->computeParams || (s->runs > 0 && !job.settings->refit))
    VekError("#compute_params false and #refit false cannot be used with conditions");
  // NaN marks a shift or slope that is not fixed.
  if (m->shiftSlopeForm && (!std::isnan(m->fixShift) || !std::isnan(m->fixSlope)))
    VekError("#fix_shift and #fix_slope cannot be used with conditions: fix alpha or beta");
}
void RunUnit(const jobs::JobRecords& job, const UnitPlan& plan, UnitRun& run) {
  const std::vector<const PooledGroup*>& conditions = plan.conditions;
  const int32_t seed = plan.seed;
  run.model = plan.model;
  run.compared.resize(plan.compared.size());
  for (size_t i = 0; i < plan.compared.size(); i++) run.compared[i].model = plan.compared[i];

  // Sized once, before the loop, because data keeps pointers to these elements and growing the
  // vector would invalidate them.
  std::vector<DataSet> sets(conditions.size());
  ConditionData data;
  for (size_t c = 0; c < conditions.size(); c++) {
    const std::vector<Block>& blocks = conditions[c]->blocks;
    AllocateDataSet(&sets[c], static_cast<uint16_t>(blocks.size()));
    for (size_t b = 0; b < blocks.size(); b++) {
      sets[c].x[b] = blocks[b].x;
      sets[c].nRight[b] = blocks[b].correct;
      sets[c].nWrong[b] = blocks[b].trials - blocks[b].correct;
      // The totals are added to, so the run must arrive with its defaults of 0.
      run.trials += blocks[b].trials;
      run.cells++;
    }
    data.push_back(&sets[c]);
  }
  RefuseUnidentified(run.model, plan.infos, conditions);
  JointSetup setup{run.model.map, run.model.models, {}, false};
  CompleteJointSetup(setup);
  run.theta.resize(setup.map.nTheta);
  if (FitJointData(setup, data, run.theta.data(), &run.converged) != 0)
    VekError("the joint fit failed");
  const RunSettings* settings = job.settings;
  JointLayout layout{setup.map.nTheta, setup.map.conditions,
                     std::vector<double>(settings->cuts, settings->cuts + settings->nCuts)};
  // JointQuantities writes through a bare pointer, so the row needs its full length first.
  run.estimates.resize(layout.Count());
  JointQuantities(setup, layout, run.theta.data(), run.estimates.data());
  run.all = JointFitStatistics(setup, data, run.theta.data(), &run.each);
  run.psi = JointPsi(setup, data, run.theta.data());
  run.logLik = JointLogLikelihood(setup, data, run.theta.data());
  run.saturated = SaturatedLogLikelihood(data);

  const std::vector<double> conf(settings->conf, settings->conf + settings->nConf);
  const uint32_t runs = job.simulation->runs;
  const unsigned threads = job.simulation->threads;
  if (runs > 0) {
    run.bootstrap = RunJointBootstrap(setup, layout, data, run.theta.data(), runs, seed, threads,
                                      settings->calibrate, settings->doBootstrapT);
    WarnOfFailedRefits(run.bootstrap.failed, runs);
    WarnOfSingularRefits(run.bootstrap.singular, runs);
    run.limits = JointBootstrapLimits(setup, layout, data, run.theta.data(), run.bootstrap, conf);
  }
  if (settings->posterior)
    run.posterior = JointGridPosterior(setup, layout, data, run.theta.data(), conf, threads,
                                       &run.model.thetaNames);
  // Seeding from both model names gives a comparison the same draws wherever it stands in the
  // list.
  for (UnitRun::Compared& other : run.compared)
    FitComparison(setup, run, other, data,
                  runs, GroupSeed(seed, {other.model.name, run.model.name}), threads);
  // Released only now, since the fits, the bootstrap, the posterior and the comparisons all read
  // the sets through data.
  for (DataSet& d : sets) DisposeDataSet(&d);
}

}  // namespace kelvora::study
