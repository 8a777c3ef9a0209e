/*
 * Takes a study from model text to per-condition results in two passes. The first parses the
 * models, pools the rows, gathers the pooled groups into units and builds a UnitPlan for each;
 * anything wrong here refuses the whole study. The second runs one plan at a time and splits its
 * joint run back into one group per condition, so a failure there stays with that unit's groups.
 * Position i means the same condition in a plan's conditions and infos and in the run's models,
 * bounds and psi, so these must keep one order.
 */
#include "study/joint_study.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "jobs/engine_text.h"
#include "records/dataset.h"
#include "study/groups.h"
#include "study/joint_spec.h"
#include "study/joint_tables.h"
#include "study/joint_unit.h"
#include "study/tidy.h"
#include "study/values.h"

namespace kelvora::study {

namespace {

// The bounds of a condition's estimates: its model's priors, and the steepness guard of its
// own blocks.
Bounds ConditionBounds(const Model& model, const std::vector<Block>& blocks) {
  // The data set is sized by a uint16_t, so a larger count would wrap in the cast below (65536
  // becomes 0) and the copy loop would write past the arrays. Such a condition gets the bounds of
  // its priors alone.
  if (blocks.size() > UINT16_MAX) return PriorBounds(&model, nullptr);
  DataSet data{};
  AllocateDataSet(&data, static_cast<uint16_t>(blocks.size()));
  for (size_t i = 0; i < blocks.size(); i++) {
    data.x[i] = blocks[i].x;
    data.nRight[i] = blocks[i].correct;
    data.nWrong[i] = blocks[i].trials - blocks[i].correct;
  }
  const Bounds bounds = PriorBounds(&model, &data);
  DisposeDataSet(&data);
  return bounds;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The value of a covariate column in every (unit, condition) group, keyed by the group's key.
using Covariates = std::map<std::vector<std::string>, std::map<std::string, double>>;

// Builds each row's key from the texts of `keyColumns`, in their order. RunJointStudy later looks
// values up by a pooled group's key, so it must pass the same columns it pools by. All rows are
// read, and the first bad one ends the reading with `out` partly filled.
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
      // Numbers are taken as they are, booleans become 1 or 0 and texts are parsed. A text that
      // does not parse becomes NaN, so that the one finite check below refuses it along with
      // missing and infinite numbers.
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
      // The first row of a condition sets the value and later rows must equal it exactly: 0.2
      // followed by 0.3 under the same key is refused.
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

// Lists each covariate once, in order of first use, however many models and parameters name it.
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

// Names a unit in messages: by {subject, session} with key {s1, 2} gives "subject=s1, session=2".
// `key` needs at least as many parts as `by`; without by columns the name is empty.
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
    // A compared model's text need only give the entries that differ; the others come from the
    // study's model.
    compare.push_back(WithChanges(spec, changes));
  }
  Options pooling = options;
  // The condition columns go after the by columns, so the first nBy parts of a pooled key name the
  // unit and the rest name the condition. The slicing of keys below depends on this order.
  pooling.by.insert(pooling.by.end(), options.conditions.begin(), options.conditions.end());
  std::vector<PooledGroup> pooled;
  if (!PoolGroups(input, pooling, &pooled, error)) return false;
  std::vector<ModelSpec> all = compare;
  // Covariates are read for the compared models too, since one of them may use a column that the
  // study's model does not.
  all.push_back(spec);
  Covariates covariates;
  if (!ReadCovariates(input, pooling.by, CovariateNames(all), &covariates, error)) return false;

  // Units in order of first appearance, each with its conditions in that order.
  const size_t nBy = options.by.size();
  std::vector<std::vector<std::string>> unitKeys;
  std::vector<std::vector<size_t>> unitGroups;
  for (size_t g = 0; g < pooled.size(); g++) {
    // With one by column and one condition column, the keys (s1, fast), (s2, fast), (s1, slow)
    // give unit s1 the groups 0 and 2 and unit s2 the group 1. Without by columns each unit key is
    // empty, so all groups fall into a single unit.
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
      // The plan keeps pointers into `pooled`, which must therefore not grow or be reordered from
      // here on.
      plan.conditions.push_back(&pooled[g]);
      ConditionInfo info;
      info.label =
          Join(std::vector<std::string>(pooled[g].key.begin() + nBy, pooled[g].key.end()), "/");
      info.covariates = covariates[pooled[g].key];
      plan.infos.push_back(info);
      // The unit's job sees the blocks of its conditions as one run of blocks, condition after
      // condition in the order of plan.conditions.
      blocks.insert(blocks.end(), pooled[g].blocks.begin(), pooled[g].blocks.end());
    }
    jobs::JobInput& job = plan.job;
    // The leading line break keeps the first added key off the last line of the prefs when that
    // line has no break of its own.
    job.prefs = options.prefs + "\n#matrix_format XRW\n#random_seed " +
                std::to_string(plan.seed) + "\n";
    PutBlocks(blocks, &job);
  }
  Model jobModel{};
  bool posterior = false;
  // One job is enough to learn the model and settings, because the units' jobs share the same
  // prefs and differ only in blocks and seed. The model is copied out because it is used after the
  // callback has returned. With no units there is nothing to inspect and the study ends with empty
  // results.
  if (!plans.empty() &&
      !jobs::InspectJob(plans[0].job, [&](const jobs::JobRecords& records) {
        RefuseForConditions(records);
        jobModel = *records.model;
        posterior = records.settings->posterior;
      }, error))
    return false;
  for (UnitPlan& plan : plans) {
    if (!BuildUnitModel(spec, jobModel, plan.infos, plan.name, &plan.model, error)) return false;
    if (posterior && !(*error = JointGridRefusal(plan.model.map)).empty()) return false;
    plan.compared.resize(compare.size());
    for (size_t i = 0; i < compare.size(); i++) {
      // Only the success of the nesting check matters here; which model is the lesser is not kept.
      bool lesser = false;
      if (!BuildUnitModel(compare[i], jobModel, plan.infos, plan.name, &plan.compared[i], error) ||
          !OrderByNesting(plan.compared[i], plan.model, &lesser, error)) {
        *error = "the compared model: " + *error;
        return false;
      }
    }
  }

  // Cleared only once nothing can refuse the study any more, so a return of false leaves the
  // caller's vectors as they were.
  groups->clear();
  extras->clear();
  for (UnitPlan& plan : plans) {
    if (options.keepGoing)
      plan.job.progress = [&options](uint32_t, uint32_t) { return options.keepGoing(); };
    UnitRun run;
    JobDescription description;
    std::vector<Bounds> bounds;  // of each condition's model
    jobs::JobOutcome outcome;
    // When notRun holds a text no unit is run, yet each condition still gets a group, carrying
    // that text as its error.
    outcome.error = options.notRun;
    if (options.notRun.empty())
      outcome = jobs::RunWithJobRecords(plan.job, [&](const jobs::JobRecords& records) {
        // A run that fails may leave these only partly filled, which is why the reads of `run` and
        // `bounds` below wait for outcome.ok.
        DescribeRecords(records, &description);
        RunUnit(records, plan, run);
        for (size_t i = 0; i < run.model.models.size(); i++)
          bounds.push_back(ConditionBounds(run.model.models[i], plan.conditions[i]->blocks));
      });
    // The callback refers to `options`, so it is dropped before the job is copied into the groups,
    // which may outlive it.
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
        // The copied description is the unit's. Bounds and fixed flags are replaced by this
        // condition's own, since a parameter may be free in one condition and fixed in another;
        // the words hold for the whole unit.
        extra.description.bounds = bounds[i];
        for (int k = 0; k < 4; k++) {
          extra.description.fixed[k] = !run.model.models[i].params[k].free;
          extra.words[k] = run.model.words[k];
        }
        group.outcome = ConditionOutcome(run, static_cast<uint16_t>(i), extra.description);
        extra.psi = run.psi[i];
      }
      // These follow ConditionOutcome because it returns a fresh outcome that replaces the
      // group's. The bound warnings come later still, or assigning the job's warnings would wipe
      // them out.
      group.outcome.ok = outcome.ok;
      group.outcome.error = outcome.error;
      group.outcome.console = outcome.console;
      group.outcome.warnings = outcome.warnings;
      // Each condition's estimates on a bound, as a single group's are warned of.
      if (outcome.ok)
        for (std::string& w : BoundWarnings(extra.description, group.outcome))
          group.outcome.warnings.push_back(std::move(w));
      groups->push_back(std::move(group));
      extras->push_back(std::move(extra));
    }
    // Called once per fitted unit, outside the loop over conditions, with the unit's description
    // rather than a condition's.
    if (outcome.ok) AddUnitRows(tables, options.by, plan.key, run, description);
  }
  return true;
}

}  // namespace kelvora::study
