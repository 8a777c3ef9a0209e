#include "study/study.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "jobs/nan_reasons.h"
#include "runtime/random.h"
#include "study/csv_reader.h"
#include "study/groups.h"
#include "study/job_description.h"
#include "study/run_groups.h"
#include "study/tidy.h"

namespace kelvora::study {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What the tables need of a group beyond its outcome.
struct GroupExtras {
  bool described = false;
  JobDescription description;
  std::vector<double> psi;
};

// Reads a group's options and, for a fitted group, adds the warnings of its estimates on a
// bound and computes the fitted psi at its blocks.
GroupExtras Describe(GroupResult* group) {
  GroupExtras extras;
  std::string ignored;
  // A group that failed in its fit still has options to describe (its shape, for fits.csv).
  extras.described = DescribeJob(group->job, &extras.description, &ignored);
  if (!group->ok || !extras.described) return extras;
  for (std::string& w : BoundWarnings(extras.description, group->outcome))
    group->outcome.warnings.push_back(std::move(w));
  std::vector<double> xs;
  for (const Block& b : group->blocks) xs.push_back(b.x);
  double params[4];
  for (size_t i = 0; i < 4; ++i) params[i] = ResultAt(group->outcome, "est", 0, i);
  extras.psi = FittedPsi(extras.description.shape, params, xs);
  return extras;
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
      "warnings", "at_bound", "nan", "x",   "correct", "psi",   "quantity", "difference", "p_two_sided"};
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
  row.columns.push_back(Column::Numbers("blocks", {static_cast<double>(g.blocks.size())}));
  row.columns.push_back(Column::Numbers("trials", {trials}));
  row.columns.push_back(Column::Numbers("seed", {static_cast<double>(g.seed)}));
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
  row.columns.push_back(Column::Texts("status", {g.ok ? "ok" : g.error}));
  row.columns.push_back(Column::Texts("warnings", {JoinWarnings(g.outcome.warnings)}));
  row.columns.push_back(Column::Texts("nan", {notes.Text()}));
  AppendRows(fits, by, g.key, row);
}

void AddBlockRows(Table* blocks, const std::vector<std::string>& by, const GroupResult& g,
                  const GroupExtras& extras) {
  Table part;
  part.columns = {Column::Numbers("x"), Column::Numbers("correct"), Column::Numbers("trials"),
                  Column::Numbers("psi", extras.psi)};
  for (const Block& b : g.blocks) {
    part.columns[0].numbers.push_back(b.x);
    part.columns[1].numbers.push_back(b.correct);
    part.columns[2].numbers.push_back(b.trials);
  }
  AppendRows(blocks, by, g.key, part);
}

}  // namespace

bool StudyResult::AnyGroupFailed() const {
  for (const GroupResult& g : groups)
    if (!g.ok) return true;
  return false;
}

bool PrepareStudy(const StudyInput& input, const Options& options, StudyResult* result) {
  if (options.x.empty() || options.correct.empty()) {
    result->error = "the columns of the stimulus levels and of the correct answers must be named";
    return false;
  }
  if (!CheckGroupingNames(options.by, &result->error) ||
      !CheckCompareWithin(options.by, options.compareWithin, &result->error))
    return false;
  const std::string refused = RefusedKey(options.prefs);
  if (!refused.empty()) {
    result->error = "#" + refused +
                    " cannot be used in a study: the table gives the data and the study writes "
                    "the results";
    return false;
  }
  if (!ReadSeed(options.prefs, &result->seedGiven, &result->studySeed, &result->error))
    return false;
  if (!result->seedGiven) result->studySeed = FreshSeed();

  std::vector<PooledGroup> pooled;
  if (!PoolGroups(input, options, &pooled, &result->error)) return false;
  result->by = options.by;
  result->compareWithin = options.compareWithin;
  result->groups.resize(pooled.size());
  for (size_t g = 0; g < pooled.size(); ++g) {
    GroupResult& group = result->groups[g];
    group.key = std::move(pooled[g].key);
    group.blocks = std::move(pooled[g].blocks);
    group.seed = GroupSeed(result->studySeed, group.key);
    group.job = GroupJob(options.prefs, group.blocks, group.seed);
  }
  return true;
}

void FinishStudy(StudyResult* result, unsigned parallel) {
  std::vector<GroupExtras> extras(result->groups.size());
  std::atomic<bool> unused{false};
  ParallelFor(result->groups.size(), parallel,
              [&](size_t g) { extras[g] = Describe(&result->groups[g]); }, nullptr, &unused);
  const std::vector<std::string>& by = result->by;
  const JobDescription* description = nullptr;
  for (size_t g = 0; g < result->groups.size(); ++g) {
    const GroupResult& group = result->groups[g];
    AddFitsRow(&result->fits, by, group, extras[g]);
    if (!extras[g].described) continue;
    if (description == nullptr) description = &extras[g].description;
    // A failed group adds no rows, but gives the tables their columns.
    auto rows = [&](const Table& t) { return group.ok ? t : WithoutRows(t); };
    const JobTables tables = MakeJobTables(extras[g].description, group.outcome);
    AppendRows(&result->params, by, group.key, rows(tables.params));
    AppendRows(&result->thresholds, by, group.key, rows(tables.thresholds));
    AppendRows(&result->slopes, by, group.key, rows(tables.slopes));
    if (group.ok) AddBlockRows(&result->blocks, by, group, extras[g]);
  }
  if (result->blocks.columns.empty()) {
    GroupResult none;
    none.key.resize(by.size());
    AddBlockRows(&result->blocks, by, none, GroupExtras{});
  }
  if (description != nullptr && description->runs > 0) {
    result->hasComparisons = true;
    result->cuts = description->cuts;
    result->conf = description->conf;
  }
  result->ok = true;
}

StudyResult RunStudy(const StudyInput& input, const Options& options) {
  StudyResult result;
  if (!PrepareStudy(input, options, &result)) return result;
  RunGroups(&result.groups, options.parallel, options.keepGoing);
  FinishStudy(&result, options.parallel);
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
