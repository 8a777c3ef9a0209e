#include "study/study.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <system_error>
#include <thread>

#include "host/embedded/embedded.h"
#include "jobs/nan_reasons.h"
#include "runtime/random.h"
#include "study/comparisons.h"
#include "study/csv_reader.h"
#include "study/group_messages.h"
#include "study/groups.h"
#include "study/job_description.h"
#include "study/joint_study.h"
#include "study/study_steps.h"
#include "study/tidy.h"

namespace kelvora::study {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

unsigned Workers(unsigned requested, size_t groups) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<size_t>(requested == 0 ? cores : requested, groups));
}

// Calls body(i) for i in [0, count) on `workers` threads, each taking the next index as it
// becomes free. With one worker the calling thread does the work. Each worker silences its
// engine's console and warnings: they are collected with every job's outcome. Meanwhile the
// calling thread asks keepGoing() about every 50 ms and sets `stop` when it says no.
void ForEach(size_t count, unsigned workers, const std::function<void(size_t)>& body,
             const std::function<bool()>& keepGoing, std::atomic<bool>* stop) {
  if (workers <= 1) {
    for (size_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex lock;
  std::condition_variable finished;
  unsigned running = workers;
  std::vector<std::thread> threads;
  auto worker = [&] {
    embedded::setConsoleSink(nullptr);
    embedded::setWarningSink(nullptr);
    try {
      for (size_t i; (i = next++) < count;) body(i);
    } catch (...) {
      std::lock_guard<std::mutex> guard(lock);
      if (!failure) failure = std::current_exception();
      next = count;
    }
    std::lock_guard<std::mutex> guard(lock);
    if (--running == 0) finished.notify_one();
  };
  for (unsigned w = 0; w < workers; ++w) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error&) {
      // Fewer workers give the same results; none at all is a lack of memory for stacks.
      std::lock_guard<std::mutex> guard(lock);
      running -= workers - w;
      if (threads.empty()) throw std::bad_alloc();
      break;
    }
  }
  {
    std::unique_lock<std::mutex> guard(lock);
    while (!finished.wait_for(guard, std::chrono::milliseconds(50), [&] { return running == 0; }))
      if (keepGoing && !*stop) {
        guard.unlock();
        if (!keepGoing()) *stop = true;
        guard.lock();
      }
  }
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

// The job of one group: one thread for its refits (the groups share the cores) unless the
// study's options say otherwise, the options, then the data layout, the group's seed and the
// write keys the tables are made from (later entries win over earlier ones).
jobs::JobInput GroupJob(const std::string& prefs, const std::vector<Block>& blocks, int32_t seed,
                        bool psiCuts) {
  jobs::JobInput job;
  job.prefs = "#threads 1\n" + prefs + "\n#matrix_format XRW\n#random_seed " +
              std::to_string(seed) + "\n" + TidyWriteKeys(psiCuts);
  PutBlocks(blocks, &job);
  return job;
}

// What one group's run leaves for the tables beyond its outcome.
struct GroupExtras {
  bool described = false;
  JobDescription description;
  std::vector<double> psi;
  const std::string* joint = nullptr;  // with conditions: each parameter's place in the model
};

void RunGroup(GroupResult* group, GroupExtras* extras, const std::string& notRun) {
  if (notRun.empty()) {
    group->outcome = jobs::RunJob(group->job);
  } else {
    group->outcome = jobs::JobOutcome();
    group->outcome.error = notRun;
  }
  // The per-run outputs repeat the runs of the bundles the tables are made from (sim,
  // simstats) or serve no table (ldot): kept for every group of a study, and carried by
  // every share of one, they would double what it holds.
  std::erase_if(group->outcome.results, [](const jobs::NamedArray& a) {
    return a.name == jobs::kOutputNames[2] || a.name == jobs::kOutputNames[3] ||
           a.name == jobs::kOutputNames[4];
  });
  group->ok = group->outcome.ok;
  group->error = group->outcome.error;
  if (!group->ok && notRun.empty()) {
    // The engine names the step that failed; the blocks usually say what the user can do.
    const std::string reason = UnfittableBlocks(group->blocks, group->outcome.error);
    if (!reason.empty()) group->error = reason;
  }
  std::string ignored;
  // A group that failed in its fit still has options to describe (its shape, for fits.csv).
  extras->described = DescribeJob(group->job, &extras->description, &ignored);
  if (!group->ok || !extras->described) return;
  std::vector<double> xs;
  for (const Block& b : group->blocks) xs.push_back(b.x);
  double params[4];
  for (size_t i = 0; i < 4; ++i) params[i] = ResultAt(group->outcome, "est", 0, i);
  extras->psi = FittedPsi(extras->description.shape, params, xs);
}

Table WithoutRows(Table t) {
  for (Column& c : t.columns) {
    c.numbers.clear();
    c.texts.clear();
    c.booleans.clear();
  }
  return t;
}

// A grouping column becomes a column of every result table: its name must be its own there.
bool CheckGroupingNames(const std::vector<std::string>& by, std::string* error) {
  static const char* const kResultColumns[] = {
      "param",    "est", "sd",      "fixed", "cut",      "blocks",     "trials",     "seed",
      "shape",    "D",   "r_pd",    "r_kd",  "D_cpe",    "r_pd_cpe",   "r_kd_cpe",   "status",
      "warnings", "at_bound", "nan", "x",   "correct", "psi",   "quantity", "difference", "p_two_sided",
      "psi_cut",  "unreached", "converged"};
  for (size_t k = 0; k < by.size(); ++k) {
    const std::string& name = by[k];
    bool taken = name.rfind("quant_", 0) == 0 || name.rfind("lims_", 0) == 0;
    for (const char* column : kResultColumns) taken = taken || name == column;
    if (taken) {
      *error = "the grouping column \"" + name +
               "\" has the name of a column of the results: rename it in the table";
      return false;
    }
    for (size_t j = 0; j < k; ++j)
      if (by[j] == name) {
        *error = "the grouping column \"" + name + "\" is named twice";
        return false;
      }
  }
  return true;
}

// Comparisons can be restricted to groups that agree on grouping columns only.
bool CheckCompareWithin(const std::vector<std::string>& by,
                        const std::vector<std::string>& within, std::string* error) {
  for (const std::string& name : within)
    if (std::find(by.begin(), by.end(), name) == by.end()) {
      *error = "cannot compare within \"" + name + "\": it is not a grouping column";
      return false;
    }
  return true;
}

std::string JoinWarnings(const std::vector<std::string>& warnings) {
  std::string out;
  for (const std::string& w : warnings) out += (out.empty() ? "" : "; ") + w;
  return out;
}

void AddFitsRow(Table* fits, const std::vector<std::string>& by, const GroupResult& g,
                const GroupExtras& extras) {
  Table row;
  double trials = 0;
  for (const Block& b : g.blocks) trials += b.trials;
  row.columns.push_back(Column::Whole("blocks", {static_cast<double>(g.blocks.size())}));
  row.columns.push_back(Column::Whole("trials", {trials}));
  row.columns.push_back(Column::Whole("seed", {static_cast<double>(g.seed)}));
  row.columns.push_back(
      Column::Texts("shape", {extras.described ? extras.description.shapeName : ""}));
  const char* const names[3] = {"D", "r_pd", "r_kd"};
  jobs::NanNotes notes;
  for (const char* member : {"est", "cpe"})
    for (size_t i = 0; i < 3; ++i) {
      const bool cpe = std::string(member) == "cpe";
      const std::string name = names[i] + std::string(cpe ? "_cpe" : "");
      const double v =
          g.ok ? ResultAt(g.outcome, std::string(kStatsResult) + "." + member, 0, i) : kNaN;
      row.columns.push_back(Column::Numbers(name, {v}));
      if (!std::isnan(v)) continue;
      // A cumulative probability needs runs; a correlation, blocks that vary.
      const bool runs = extras.described && extras.description.runs > 0;
      notes.Add(!g.ok  ? jobs::NanReason::kNotFitted
                : cpe  ? (runs ? jobs::NanReason::kUnexplained : jobs::NanReason::kNoRuns)
                : i > 0 ? jobs::NanReason::kUndefined
                        : jobs::NanReason::kUnexplained,
                name);
    }
  // Whether the fit reached the maximum (false for a group that could not be fitted).
  row.columns.push_back(
      Column::Booleans("converged", {g.ok && ResultAt(g.outcome, kConvergedResult, 0, 0) == 1}));
  row.columns.push_back(Column::Texts("status", {g.ok ? "ok" : g.error}));
  row.columns.push_back(Column::Texts("warnings", {JoinWarnings(g.outcome.warnings)}));
  row.columns.push_back(Column::Texts("nan", {notes.Text()}));
  AppendRows(fits, by, g.key, row);
}

void AddBlockRows(Table* blocks, const std::vector<std::string>& by, const GroupResult& g,
                  const GroupExtras& extras) {
  Table part;
  part.columns = {Column::Numbers("x"), Column::Whole("correct"), Column::Whole("trials"),
                  Column::Numbers("psi", extras.psi)};
  for (const Block& b : g.blocks) {
    part.columns[0].numbers.push_back(b.x);
    part.columns[1].numbers.push_back(b.correct);
    part.columns[2].numbers.push_back(b.trials);
  }
  AppendRows(blocks, by, g.key, part);
}

}  // namespace

void OrderByLevels(const std::vector<std::vector<std::string>>& levels,
                   std::vector<PooledGroup>* groups) {
  bool any = false;
  for (const auto& l : levels) any = any || !l.empty();
  if (!any || groups->empty()) return;
  const size_t columns = groups->front().key.size();
  std::vector<std::map<std::string, size_t>> rank(columns);
  for (size_t k = 0; k < columns; ++k) {
    if (k < levels.size())
      for (const std::string& level : levels[k]) rank[k].emplace(level, rank[k].size());
    // Values without a level (none, for a column with levels) follow in order of appearance.
    for (const PooledGroup& g : *groups) rank[k].emplace(g.key[k], rank[k].size());
  }
  std::stable_sort(groups->begin(), groups->end(),
                   [&](const PooledGroup& a, const PooledGroup& b) {
                     for (size_t k = 0; k < columns; ++k) {
                       const size_t ra = rank[k].at(a.key[k]), rb = rank[k].at(b.key[k]);
                       if (ra != rb) return ra < rb;
                     }
                     return false;
                   });
}

const std::vector<WholeTable>& WholeTables() {
  static const std::vector<WholeTable> tables = {
      {"params", &StudyResult::params},
      {"thresholds", &StudyResult::thresholds},
      {"slopes", &StudyResult::slopes},
      {"psi_thresholds", &StudyResult::psiThresholds},
      {"psi_slopes", &StudyResult::psiSlopes},
      {"fits", &StudyResult::fits},
      {"blocks", &StudyResult::blocks},
      {"models", &StudyResult::models},
      {"model_comparisons", &StudyResult::modelComparisons},
      {"coefficients", &StudyResult::coefficients},
  };
  return tables;
}

bool StudyResult::AnyGroupFailed() const {
  for (const GroupResult& g : groups)
    if (!g.ok) return true;
  return false;
}

std::vector<std::string> KeyColumns(const Options& options) {
  std::vector<std::string> keyColumns = options.by;
  keyColumns.insert(keyColumns.end(), options.conditions.begin(), options.conditions.end());
  return keyColumns;
}

bool CheckStudyOptions(const Options& options, StudyResult* result) {
  if (options.x.empty() || options.correct.empty()) {
    result->error = "the columns of the stimulus levels and of the correct answers must be named";
    return false;
  }
  const std::vector<std::string> keyColumns = KeyColumns(options);
  if (!CheckGroupingNames(keyColumns, &result->error) ||
      !CheckCompareWithin(keyColumns, options.compareWithin, &result->error))
    return false;
  if (!options.levels.empty() && options.levels.size() != options.by.size()) {
    result->error = "levels are given for " + std::to_string(options.levels.size()) +
                    " columns, but there are " + std::to_string(options.by.size()) +
                    " grouping columns";
    return false;
  }
  const std::string refused = RefusedKey(options.prefs);
  if (!refused.empty()) {
    result->error = "#" + refused +
                    " cannot be used in a study: the table gives the data and the study writes "
                    "the results";
    return false;
  }
  if (!ReadSeed(options.prefs, &result->seedGiven, &result->studySeed, &result->error))
    return false;
  if (!result->seedGiven) result->studySeed = options.drawnSeed ? *options.drawnSeed : FreshSeed();
  return true;
}

StudyResult RunStudy(const StudyInput& input, const Options& options) {
  StudyResult result;
  if (!CheckStudyOptions(options, &result)) return result;
  // With conditions, the groups are the units' conditions: their columns are keys as well.
  const bool joint = !options.conditions.empty();
  const std::vector<std::string> keyColumns = KeyColumns(options);

  std::vector<PooledGroup> pooled;
  std::vector<JointGroupExtras> jointExtras;
  JointTables jointTables;
  if (joint && !RunJointStudy(input, options, result.studySeed, &result.groups, &jointExtras,
                              &jointTables, &result.error))
    return result;
  result.joint = joint;
  result.models = std::move(jointTables.models);
  result.modelComparisons = std::move(jointTables.modelComparisons);
  result.coefficients = std::move(jointTables.coefficients);
  if (!joint && !PoolGroups(input, options, &pooled, &result.error)) return result;
  OrderByLevels(options.levels, &pooled);

  if (!joint) result.groups.resize(pooled.size());
  std::vector<GroupExtras> extras(result.groups.size());
  for (size_t g = 0; g < jointExtras.size(); ++g)
    extras[g] = {true, jointExtras[g].description, jointExtras[g].psi, jointExtras[g].words};
  std::atomic<bool> stop{false};
  const bool psiCuts = HasPsiCuts(options.prefs);
  for (size_t g = 0; g < pooled.size(); ++g) {
    GroupResult& group = result.groups[g];
    group.key = std::move(pooled[g].key);
    group.blocks = std::move(pooled[g].blocks);
    group.seed = GroupSeed(result.studySeed, group.key);
    group.job = GroupJob(options.prefs, group.blocks, group.seed, psiCuts);
    // The calling thread asks keepGoing itself when the group runs on it.
    group.job.progress = [&stop, &options, caller = std::this_thread::get_id()](uint32_t,
                                                                              uint32_t) {
      if (!stop && options.keepGoing && std::this_thread::get_id() == caller &&
          !options.keepGoing())
        stop = true;
      return !stop;
    };
  }
  if (!joint)
    ForEach(result.groups.size(), Workers(options.parallel, result.groups.size()),
            [&](size_t g) { RunGroup(&result.groups[g], &extras[g], options.notRun); }, options.keepGoing, &stop);
  // The callbacks refer to this call's state: the jobs handed back hold none.
  for (GroupResult& group : result.groups) group.job.progress = nullptr;

  const JobDescription* description = nullptr;
  for (size_t g = 0; g < result.groups.size(); ++g) {
    const GroupResult& group = result.groups[g];
    AddFitsRow(&result.fits, keyColumns, group, extras[g]);
    if (!extras[g].described) continue;
    if (description == nullptr) description = &extras[g].description;
    // A failed group adds no rows, but gives the tables their columns.
    auto rows = [&](const Table& t) { return group.ok ? t : WithoutRows(t); };
    JobTables tables = MakeJobTables(extras[g].description, group.outcome);
    if (joint) tables.params.columns.push_back(Column::Texts("joint", {extras[g].joint, extras[g].joint + 4}));
    AppendRows(&result.params, keyColumns, group.key, rows(tables.params));
    AppendRows(&result.thresholds, keyColumns, group.key, rows(tables.thresholds));
    AppendRows(&result.slopes, keyColumns, group.key, rows(tables.slopes));
    AppendRows(&result.psiThresholds, keyColumns, group.key, rows(tables.psiThresholds));
    AppendRows(&result.psiSlopes, keyColumns, group.key, rows(tables.psiSlopes));
    if (group.ok) AddBlockRows(&result.blocks, keyColumns, group, extras[g]);
  }
  if (result.blocks.columns.empty()) {
    GroupResult none;
    none.key.resize(keyColumns.size());
    AddBlockRows(&result.blocks, keyColumns, none, GroupExtras{});
  }
  result.by = keyColumns;
  result.compareWithin = options.compareWithin;
  if (description != nullptr) result.psiCuts = description->psiCuts;
  if (description != nullptr && description->runs > 0) {
    result.hasComparisons = true;
    result.cuts = description->cuts;
    result.conf = description->conf;
  }
  result.ok = true;
  return result;
}

StudyResult RunStudyOnText(const std::string& text, const std::string& source,
                           const Options& options, char separator) {
  StudyInput input;
  input.source = source;
  StudyResult failed;
  if (!ParseDelimited(text, separator != 0 ? separator : SeparatorFor(source), source, &input.table,
                      &failed.error))
    return failed;
  return RunStudy(input, options);
}

std::string StudyInput::RowName(size_t row) const {
  return "row " + std::to_string(row < rowNumbers.size() ? rowNumbers[row] : row + 1);
}

std::string SourceName(const std::string& path) { return path == "-" ? "standard input" : path; }

bool ReadTableFile(const std::string& path, Table* table, std::string* error) {
  std::string text;
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      *error = "failed to open \"" + path + "\"";
      return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
  }
  return ParseDelimited(text, SeparatorFor(path), SourceName(path), table, error);
}

}  // namespace kelvora::study
