#include "study/joint_study.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "jobs/engine_text.h"
#include "records/dataset.h"
#include "runtime/errors.h"
#include "stats/chi_square.h"
#include "stats/joint_bootstrap.h"
#include "stats/joint_simulation.h"
#include "study/groups.h"
#include "study/joint_spec.h"
#include "study/tidy.h"
#include "study/values.h"

namespace kelvora::study {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The value of a covariate column in every (unit, condition) group, keyed by the group's key.
using Covariates = std::map<std::vector<std::string>, std::map<std::string, double>>;

bool ReadCovariates(const StudyInput& input, const std::vector<std::string>& keyColumns,
                    const std::vector<std::string>& names, Covariates* out, std::string* error) {
  const Table& table = input.table;
  std::vector<const Column*> keys;
  for (const std::string& name : keyColumns) keys.push_back(table.Find(name));
  for (const std::string& name : names) {
    const Column* column = table.Find(name);
    if (column == nullptr) {
      *error = input.source + ": no column " + Quoted(name) + " for the covariate of the model";
      return false;
    }
    for (size_t row = 0; row < table.rows(); row++) {
      std::vector<std::string> key;
      for (const Column* k : keys) key.push_back(k->Text(row));
      double value = kNaN;
      if (column->kind == Kind::kNumber) value = column->numbers[row];
      else if (column->kind == Kind::kBoolean) value = column->booleans[row] ? 1 : 0;
      else if (!ParseNumber(column->texts[row], &value)) value = kNaN;
      const std::string where = input.source + ": " + input.RowName(row) + ", column " +
                                Quoted(name);
      if (!std::isfinite(value)) {
        *error = where + ": " + Quoted(column->Text(row)) + " is not a number (a covariate of " +
                 "the model takes one number per condition)";
        return false;
      }
      auto [it, isNew] = (*out)[key].try_emplace(name, value);
      if (!isNew && it->second != value) {
        *error = where + ": " + FormatNumber(value) + " differs from " +
                 FormatNumber(it->second) + " in an earlier row of the same condition: a " +
                 "covariate of the model takes one value per condition";
        return false;
      }
    }
  }
  return true;
}

std::vector<std::string> CovariateNames(const std::vector<ModelSpec>& specs) {
  std::vector<std::string> names;
  for (const ModelSpec& spec : specs)
    for (const ParamSpec& p : spec.params)
      for (const std::string& c : p.covariates)
        if (std::find(names.begin(), names.end(), c) == names.end()) names.push_back(c);
  return names;
}

std::string Join(const std::vector<std::string>& parts, const std::string& glue) {
  std::string out;
  for (size_t i = 0; i < parts.size(); i++) out += (i ? glue : "") + parts[i];
  return out;
}

jobs::NamedArray Array(const std::string& name, size_t rows, size_t cols) {
  jobs::NamedArray a;
  a.name = name;
  a.rows = rows;
  a.cols = cols;
  a.data.assign(rows * cols, kNaN);
  return a;
}

// What one unit's joint run leaves for the tables.
struct UnitRun {
  UnitModel model;
  std::vector<double> theta;
  std::vector<double> estimates;  // the joint layout's row at theta
  FitStatistics all;
  std::vector<FitStatistics> each;
  JointBootstrap bootstrap;
  JointLimits limits;
  std::vector<std::vector<double>> psi;
  double logLik = kNaN, saturated = kNaN, trials = 0;
  uint32_t cells = 0;
  struct Compared {
    UnitModel model;
    double logLik = kNaN;
    std::string lesser, fuller;
    double tlr = kNaN, df = 0, pChisq = kNaN, pBoot = kNaN;
    uint32_t runs = 0, failed = 0;
  };
  std::vector<Compared> compared;
};

// The records of a job that a joint study cannot honour: it draws its runs from the joint
// fit and has no other limits yet.
void RefuseForConditions(const jobs::JobRecords& job) {
  const SimulationSpec* s = job.simulation;
  const Model* m = job.model;
  if (s->genParamsGiven || s->genValues != nullptr || s->genShape != m->shape)
    VekError("#gen_params, #gen_values and #gen_shape cannot be used with conditions: the "
             "bootstrap of a joint fit draws from the joint fit");
  if (job.settings->doBootstrapT) VekError("#do_bootstrap_t cannot be used with conditions yet");
  if (job.settings->nPsiCuts > 0) VekError("#psi_cuts cannot be used with conditions yet");
  if (!job.settings->computeParams || (s->runs > 0 && !job.settings->refit))
    VekError("#compute_params false and #refit false cannot be used with conditions");
  if (m->shiftSlopeForm && (!std::isnan(m->fixShift) || !std::isnan(m->fixSlope)))
    VekError("#fix_shift and #fix_slope cannot be used with conditions: fix alpha or beta");
}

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
    if (FitJointData(setup, data, theta.data()) != 0)
      VekError("the fit of %s failed", other.model.name.c_str());
    lesserTheta = theta;
  } else {
    lesserTheta = run.theta;
  }
  // The fuller model from the lesser's estimate, so that its maximum is at least the
  // lesser's; where the fuller is the study's model, its own fit counts too.
  const uint16_t C = lesser.map.conditions;
  std::vector<double> params(C * 4u), start(fuller.map.nTheta);
  for (uint16_t c = 0; c < C; c++) lesser.map.Apply(lesserTheta.data(), c, &params[c * 4u]);
  ThetaFromParams(fuller.map, params.data(), start.data());
  if (FitJointFrom(fuller, data, start.data(), fullerTheta.data()) != 0)
    VekError("the fit of the fuller model from the lesser's estimate failed");
  double llLesser = JointLogLikelihood(lesser, data, lesserTheta.data());
  double llFuller = JointLogLikelihood(fuller, data, fullerTheta.data());
  if (otherIsLesser) llFuller = std::fmax(llFuller, run.logLik);
  other.logLik = otherIsLesser ? llLesser : llFuller;
  other.lesser = otherIsLesser ? other.model.name : run.model.name;
  other.fuller = otherIsLesser ? run.model.name : other.model.name;
  other.tlr = 2 * (llFuller - llLesser);
  other.df = fuller.map.nTheta - lesser.map.nTheta;
  other.pChisq = ChiSquareUpperTail(other.tlr, other.df);
  other.runs = runs;
  if (runs == 0) return;
  const ComparisonRuns sims =
      RunComparisonBootstrap(lesser, fuller, data, lesserTheta.data(), runs, seed, threads);
  uint32_t atLeast = 0;
  for (double t : sims.tlr) atLeast += !std::isnan(t) && t >= other.tlr;
  other.failed = sims.failed;
  // Failed refits are left out, never counted as successes.
  other.pBoot = (1.0 + atLeast) / (1.0 + (runs - sims.failed));
}

// The whole joint run of one unit, inside one host call with the job's records.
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

void RunUnit(const jobs::JobRecords& job, const UnitPlan& plan, UnitRun& run) {
  const std::vector<const PooledGroup*>& conditions = plan.conditions;
  const int32_t seed = plan.seed;
  run.model = plan.model;
  run.compared.resize(plan.compared.size());
  for (size_t i = 0; i < plan.compared.size(); i++) run.compared[i].model = plan.compared[i];

  std::vector<DataSet> sets(conditions.size());
  ConditionData data;
  for (size_t c = 0; c < conditions.size(); c++) {
    const std::vector<Block>& blocks = conditions[c]->blocks;
    AllocateDataSet(&sets[c], static_cast<uint16_t>(blocks.size()));
    for (size_t b = 0; b < blocks.size(); b++) {
      sets[c].x[b] = blocks[b].x;
      sets[c].nRight[b] = blocks[b].correct;
      sets[c].nWrong[b] = blocks[b].trials - blocks[b].correct;
      run.trials += blocks[b].trials;
      run.cells++;
    }
    data.push_back(&sets[c]);
  }
  JointSetup setup{run.model.map, run.model.models, {}, false};
  CompleteJointSetup(setup);
  run.theta.resize(setup.map.nTheta);
  if (FitJointData(setup, data, run.theta.data()) != 0) VekError("the joint fit failed");
  const RunSettings* settings = job.settings;
  JointLayout layout{setup.map.nTheta, setup.map.conditions,
                     std::vector<double>(settings->cuts, settings->cuts + settings->nCuts)};
  run.estimates.resize(layout.Count());
  JointQuantities(setup, layout, run.theta.data(), run.estimates.data());
  run.all = JointFitStatistics(setup, data, run.theta.data(), &run.each);
  run.psi = JointPsi(setup, data, run.theta.data());
  run.logLik = JointLogLikelihood(setup, data, run.theta.data());
  run.saturated = SaturatedLogLikelihood(data);

  const uint32_t runs = job.simulation->runs;
  const unsigned threads = job.simulation->threads;
  if (runs > 0) {
    run.bootstrap = RunJointBootstrap(setup, layout, data, run.theta.data(), runs, seed, threads,
                                      settings->calibrate);
    run.limits = JointBootstrapLimits(setup, layout, data, run.theta.data(), run.bootstrap,
                                      std::vector<double>(settings->conf,
                                                          settings->conf + settings->nConf));
  }
  for (UnitRun::Compared& other : run.compared)
    FitComparison(setup, run, other, data,
                  runs, GroupSeed(seed, {other.model.name, run.model.name}), threads);
  for (DataSet& d : sets) DisposeDataSet(&d);
}

// One bundle of one condition in a job's tidy form: est (1 x n), sim (runs x n), quant and
// lims (levels x n), from the joint layout's columns `columns`.
void AddBundle(jobs::JobOutcome* outcome, const std::string& name, const UnitRun& run,
               const std::vector<size_t>& columns, size_t levels) {
  const size_t n = columns.size();
  jobs::NamedArray est = Array(name + ".est", 1, n);
  for (size_t j = 0; j < n; j++) est.data[j] = run.estimates[columns[j]];
  outcome->results.push_back(std::move(est));
  const JointBootstrap& b = run.bootstrap;
  if (b.runs == 0) return;
  jobs::NamedArray sim = Array(name + ".sim", b.runs, n);
  for (size_t j = 0; j < n; j++)
    for (uint32_t r = 0; r < b.runs; r++)
      sim.data[r + j * b.runs] = b.quantities[r * b.count + columns[j]];
  outcome->results.push_back(std::move(sim));
  for (const char* member : {"quant", "lims", "clims", "clevels"}) {
    const std::string m = member;
    const std::vector<double>& from = m == "quant"  ? run.limits.quant
                                      : m == "lims" ? run.limits.lims
                                      : m == "clims" ? run.limits.clims
                                                     : run.limits.clevels;
    if (from.empty()) continue;
    jobs::NamedArray a = Array(name + "." + member, levels, n);
    for (size_t j = 0; j < n; j++)
      for (size_t l = 0; l < levels; l++) a.data[l + j * levels] = from[l * b.count + columns[j]];
    outcome->results.push_back(std::move(a));
  }
  // One value per quantity: the BCa terms, and the censored shares of the double bootstrap.
  for (const auto& [member, from] :
       {std::pair{"bc", &run.limits.bc}, std::pair{"acc", &run.limits.acc},
        std::pair{"ccensored", &run.limits.censored}}) {
    if (from->empty()) continue;
    jobs::NamedArray a = Array(name + "." + member, 1, n);
    for (size_t j = 0; j < n; j++) a.data[j] = (*from)[columns[j]];
    outcome->results.push_back(std::move(a));
  }
}

// The share of runs whose statistic is at or below the data's, over runs + 1.
double Cpe(double data, const std::vector<double>& runs) {
  if (runs.empty()) return kNaN;
  double count = 0;
  for (double v : runs) count += v <= data;
  return count / (runs.size() + 1.0);
}

jobs::JobOutcome ConditionOutcome(const UnitRun& run, uint16_t c, const JobDescription& d) {
  jobs::JobOutcome outcome;
  outcome.ok = true;
  JointLayout layout{run.model.map.nTheta, run.model.map.conditions, d.cuts};
  std::vector<size_t> params, thresholds, slopes;
  for (int k = 0; k < 4; k++) params.push_back(layout.Param(c, k));
  for (size_t i = 0; i < d.cuts.size(); i++) {
    thresholds.push_back(layout.Threshold(c, i));
    slopes.push_back(layout.Slope(c, i));
  }
  jobs::NamedArray fitted = Array("est", 1, 4);  // the fit, as a job's first output
  for (int k = 0; k < 4; k++) fitted.data[k] = run.estimates[params[k]];
  outcome.results.push_back(std::move(fitted));
  AddBundle(&outcome, kParamsResult, run, params, d.conf.size());
  AddBundle(&outcome, kThresholdsResult, run, thresholds, d.conf.size());
  AddBundle(&outcome, kSlopesResult, run, slopes, d.conf.size());
  jobs::NamedArray est = Array(std::string(kStatsResult) + ".est", 1, 3);
  const FitStatistics& s = run.each[c];
  est.data = {s.deviance, s.rpd, s.rkd};
  jobs::NamedArray cpe = Array(std::string(kStatsResult) + ".cpe", 1, 3);
  const JointBootstrap& b = run.bootstrap;
  std::vector<double> D, rpd, rkd;
  for (uint32_t r = 0; r < b.runs; r++) {
    const FitStatistics& sim = b.each[r * run.model.map.conditions + c];
    if (std::isnan(sim.deviance)) continue;
    D.push_back(sim.deviance);
    rpd.push_back(sim.rpd);
    rkd.push_back(sim.rkd);
  }
  cpe.data = {Cpe(s.deviance, D), Cpe(s.rpd, rpd), Cpe(s.rkd, rkd)};
  outcome.results.push_back(std::move(est));
  outcome.results.push_back(std::move(cpe));
  return outcome;
}

void AddUnitRows(JointTables* tables, const std::vector<std::string>& by,
                 const std::vector<std::string>& unitKey, const UnitRun& run,
                 const JobDescription& d) {
  // models.csv: the study's model, each compared model, and the saturated model.
  Table models;
  models.columns = {Column::Texts("model"), Column::Numbers("free_params"),
                    Column::Numbers("loglik"), Column::Numbers("deviance"),
                    Column::Numbers("aic"),     Column::Numbers("bic"),
                    Column::Numbers("r_pd"),    Column::Numbers("r_kd"),
                    Column::Numbers("D_cpe"),   Column::Numbers("r_pd_cpe"),
                    Column::Numbers("r_kd_cpe")};
  auto addModel = [&](const std::string& name, double k, double ll, const FitStatistics* gof) {
    const double values[] = {k, ll, 2 * (run.saturated - ll), -2 * ll + 2 * k,
                             -2 * ll + k * std::log(run.trials)};
    models.columns[0].texts.push_back(name);
    for (size_t i = 0; i < 5; i++) models.columns[1 + i].numbers.push_back(values[i]);
    std::vector<double> D, rpd, rkd;
    for (const FitStatistics& s : run.bootstrap.all)
      if (!std::isnan(s.deviance)) {
        D.push_back(s.deviance);
        rpd.push_back(s.rpd);
        rkd.push_back(s.rkd);
      }
    const double gofs[] = {gof ? gof->rpd : kNaN, gof ? gof->rkd : kNaN,
                           gof ? Cpe(gof->deviance, D) : kNaN, gof ? Cpe(gof->rpd, rpd) : kNaN,
                           gof ? Cpe(gof->rkd, rkd) : kNaN};
    for (size_t i = 0; i < 5; i++) models.columns[6 + i].numbers.push_back(gofs[i]);
  };
  addModel(run.model.name, run.model.map.nTheta, run.logLik, &run.all);
  for (const UnitRun::Compared& other : run.compared)
    addModel(other.model.name, other.model.map.nTheta, other.logLik, nullptr);
  addModel("saturated", run.cells, run.saturated, nullptr);
  AppendRows(&tables->models, by, unitKey, models);

  Table comparisons;
  comparisons.columns = {Column::Texts("lesser"), Column::Texts("fuller"), Column::Numbers("tlr"),
                         Column::Numbers("df"),   Column::Numbers("p_chisq"),
                         Column::Numbers("p_boot"), Column::Numbers("runs"),
                         Column::Numbers("failed")};
  for (const UnitRun::Compared& o : run.compared) {
    comparisons.columns[0].texts.push_back(o.lesser);
    comparisons.columns[1].texts.push_back(o.fuller);
    const double values[] = {o.tlr, o.df, o.pChisq, o.pBoot, static_cast<double>(o.runs),
                             static_cast<double>(o.failed)};
    for (size_t i = 0; i < 6; i++) comparisons.columns[2 + i].numbers.push_back(values[i]);
  }
  if (!run.compared.empty()) AppendRows(&tables->modelComparisons, by, unitKey, comparisons);

  // coefficients.csv: theta, with the same limits as the parameters.
  Table coefficients;
  coefficients.columns = {Column::Texts("coefficient"), Column::Numbers("est"),
                          Column::Numbers("sd")};
  const size_t levels = d.conf.size();
  std::vector<const std::vector<double>*> limits = {&run.limits.quant, &run.limits.lims};
  std::vector<std::string> members = {"quant", "lims"};
  if (d.calibrated) {
    limits.push_back(&run.limits.clims);
    members.push_back("clims");
  }
  for (const std::string& member : members)
    for (double level : d.conf)
      coefficients.columns.push_back(Column::Numbers(LevelColumn(member, level)));
  const JointBootstrap& b = run.bootstrap;
  for (size_t j = 0; j < run.model.thetaNames.size(); j++) {
    coefficients.columns[0].texts.push_back(run.model.thetaNames[j]);
    coefficients.columns[1].numbers.push_back(run.theta[j]);
    double sum = 0, squares = 0, n = 0;
    for (uint32_t r = 0; r < b.runs; r++) {
      const double v = b.quantities[r * b.count + j];
      if (std::isfinite(v)) sum += v, n++;
    }
    for (uint32_t r = 0; r < b.runs; r++) {
      const double v = b.quantities[r * b.count + j];
      if (std::isfinite(v)) squares += (v - sum / n) * (v - sum / n);
    }
    coefficients.columns[2].numbers.push_back(n >= 2 ? std::sqrt(squares / (n - 1)) : kNaN);
    for (size_t l = 0; l < limits.size() * levels; l++) {
      const std::vector<double>& from = *limits[l / levels];
      coefficients.columns[3 + l].numbers.push_back(
          from.empty() ? kNaN : from[(l % levels) * b.count + j]);
    }
  }
  AppendRows(&tables->coefficients, by, unitKey, coefficients);
}

std::string UnitName(const std::vector<std::string>& by, const std::vector<std::string>& key) {
  std::vector<std::string> parts;
  for (size_t k = 0; k < by.size(); k++) parts.push_back(by[k] + "=" + key[k]);
  return Join(parts, ", ");
}

}  // namespace

bool RunJointStudy(const StudyInput& input, const Options& options, int32_t seed,
                   std::vector<GroupResult>* groups, std::vector<JointGroupExtras>* extras,
                   JointTables* tables, std::string* error) {
  ModelSpec spec;
  if (!ParseModelSpec(options.model, &spec, error)) {
    *error = "the model: " + *error;
    return false;
  }
  std::vector<ModelSpec> compare;
  for (const std::string& text : options.compare) {
    ModelSpec changes;
    if (!ParseModelSpec(text, &changes, error)) {
      *error = "the compared model: " + *error;
      return false;
    }
    compare.push_back(WithChanges(spec, changes));
  }
  Options pooling = options;
  pooling.by.insert(pooling.by.end(), options.conditions.begin(), options.conditions.end());
  std::vector<PooledGroup> pooled;
  if (!PoolGroups(input, pooling, &pooled, error)) return false;
  std::vector<ModelSpec> all = compare;
  all.push_back(spec);
  Covariates covariates;
  if (!ReadCovariates(input, pooling.by, CovariateNames(all), &covariates, error)) return false;

  // Units in order of first appearance, each with its conditions in that order.
  const size_t nBy = options.by.size();
  std::vector<std::vector<std::string>> unitKeys;
  std::vector<std::vector<size_t>> unitGroups;
  for (size_t g = 0; g < pooled.size(); g++) {
    const std::vector<std::string> unit(pooled[g].key.begin(), pooled[g].key.begin() + nBy);
    const auto at = std::find(unitKeys.begin(), unitKeys.end(), unit);
    if (at == unitKeys.end()) {
      unitKeys.push_back(unit);
      unitGroups.push_back({g});
    } else {
      unitGroups[at - unitKeys.begin()].push_back(g);
    }
  }

  // Every unit's models are made, and every comparison's nesting checked, before any fit.
  std::vector<UnitPlan> plans(unitKeys.size());
  for (size_t u = 0; u < unitKeys.size(); u++) {
    UnitPlan& plan = plans[u];
    plan.key = unitKeys[u];
    plan.name = UnitName(options.by, plan.key);
    plan.seed = GroupSeed(seed, plan.key);
    std::vector<Block> blocks;
    for (size_t g : unitGroups[u]) {
      plan.conditions.push_back(&pooled[g]);
      ConditionInfo info;
      info.label =
          Join(std::vector<std::string>(pooled[g].key.begin() + nBy, pooled[g].key.end()), "/");
      info.covariates = covariates[pooled[g].key];
      plan.infos.push_back(info);
      blocks.insert(blocks.end(), pooled[g].blocks.begin(), pooled[g].blocks.end());
    }
    jobs::JobInput& job = plan.job;
    job.prefs = options.prefs + "\n#matrix_format XRW\n#random_seed " +
                std::to_string(plan.seed) + "\n";
    PutBlocks(blocks, &job);
  }
  Model jobModel{};
  if (!plans.empty() &&
      !jobs::InspectJob(plans[0].job, [&](const jobs::JobRecords& records) {
        RefuseForConditions(records);
        jobModel = *records.model;
      }, error))
    return false;
  for (UnitPlan& plan : plans) {
    if (!BuildUnitModel(spec, jobModel, plan.infos, plan.name, &plan.model, error)) return false;
    plan.compared.resize(compare.size());
    for (size_t i = 0; i < compare.size(); i++) {
      bool lesser = false;
      if (!BuildUnitModel(compare[i], jobModel, plan.infos, plan.name, &plan.compared[i], error) ||
          !OrderByNesting(plan.compared[i], plan.model, &lesser, error)) {
        *error = "the compared model: " + *error;
        return false;
      }
    }
  }

  groups->clear();
  extras->clear();
  for (UnitPlan& plan : plans) {
    if (options.keepGoing)
      plan.job.progress = [&options](uint32_t, uint32_t) { return options.keepGoing(); };
    UnitRun run;
    JobDescription description;
    std::vector<jobs::Bounds> bounds;  // of each condition's model
    jobs::JobOutcome outcome;
    outcome.error = options.notRun;
    if (options.notRun.empty())
      outcome = jobs::RunWithJobRecords(plan.job, [&](const jobs::JobRecords& records) {
        DescribeRecords(records, &description);
        RunUnit(records, plan, run);
        for (const Model& model : run.model.models) bounds.push_back(jobs::PriorBounds(&model));
      });
    plan.job.progress = nullptr;
    for (size_t i = 0; i < plan.conditions.size(); i++) {
      GroupResult group;
      group.key = plan.conditions[i]->key;
      group.blocks = plan.conditions[i]->blocks;
      group.seed = plan.seed;
      group.job = plan.job;
      group.ok = outcome.ok;
      group.error = outcome.error;
      JointGroupExtras extra;
      extra.description = description;
      if (outcome.ok) {
        extra.description.bounds = bounds[i];
        for (int k = 0; k < 4; k++) {
          extra.description.fixed[k] = !run.model.models[i].params[k].free;
          extra.words[k] = run.model.words[k];
        }
        group.outcome = ConditionOutcome(run, static_cast<uint16_t>(i), extra.description);
        extra.psi = run.psi[i];
      }
      group.outcome.ok = outcome.ok;
      group.outcome.error = outcome.error;
      group.outcome.console = outcome.console;
      group.outcome.warnings = outcome.warnings;
      groups->push_back(std::move(group));
      extras->push_back(std::move(extra));
    }
    if (outcome.ok) AddUnitRows(tables, options.by, plan.key, run, description);
  }
  return true;
}

}  // namespace kelvora::study
