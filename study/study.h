// Whole studies from one table: the trials (or blocks) of many subjects and conditions are
// pooled into blocks per group, each group is fitted and bootstrapped as one kelvora job, and
// the results come back as tidy tables. Every front end (the command-line program, Python, R)
// calls this; it holds the only implementation of the pooling, the seeds and the tables.
//
//   study::StudyInput input;
//   input.source = "trials.csv";
//   study::ReadTableFile("trials.csv", &input.table, &error);   // or fill input.table
//   study::Options options;
//   options.x = "level"; options.correct = "response"; options.by = {"subject", "condition"};
//   options.prefs = "#shape Weibull\n#runs 999\n#random_seed 7";
//   study::StudyResult result = study::RunStudy(input, options);
//   if (!result.ok) ... result.error (a bad table or bad options: no tables at all)
//   result.params, result.thresholds, ... ; result.groups[g].ok / .error per group
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jobs/run_job.h"
#include "study/table.h"

namespace kelvora::study {

// Every field that changes what a study gives is carried by the study's parts to their
// workers: a new one goes into WriteOptions and ReadOptions (study/share.cpp) as well.
struct Options {
  std::string x;                // column of the stimulus levels
  std::string correct;          // trial level: 1/0 per row; block level: the number correct
  std::string trials;           // block level: the number of trials ...
  std::string wrong;            // ... or the number wrong (at most one of the two)
  std::vector<std::string> by;  // grouping columns, none or more
  // Grouping columns on which two groups must agree to be compared (a subset of `by`):
  // {"subject"} compares each subject's conditions and no two subjects.
  std::vector<std::string> compareWithin;
  // For each grouping column (or none), the levels of a categorical column (a pandas
  // Categorical, an R factor) in their order; empty for a column without levels. Where any
  // column has levels, groups are ordered column by column: by a value's place among the
  // levels, or in a column without levels by the value's first appearance. Otherwise groups
  // keep the order of their first rows. The comparisons follow the groups' order.
  std::vector<std::vector<std::string>> levels;
  // The job's options, as in a job file (the -e and -p text). #DATA..., #MATRIX_FORMAT and
  // #WRITE_... keys are refused: the study supplies the data and collects the results.
  std::string prefs;
  // Conditions fitted jointly inside each group of `by` (a unit): the columns whose levels are
  // the conditions (docs/joint.md). Empty: every group is fitted on its own.
  std::vector<std::string> conditions;
  std::string model;                 // the joint model, e.g. "lambda=shared,beta=shared"
  std::vector<std::string> compare;  // models compared with it, each as changes to `model`
  // A seed drawn elsewhere for this study (by the split that made this part of it), taken in
  // place of a fresh one when `prefs` gives no #random_seed.
  std::optional<int32_t> drawnSeed;
  // A part of a study that could not be run (its worker failed): no group is run, and each
  // fails with this message, in the tables as a group that could not be fitted.
  std::string notRun;
  unsigned parallel = 0;  // groups run at once; 0: one per core
  // Asked on the calling thread whether to go on: between the simulations of a group that
  // runs on it, and about every 50 ms while groups run on threads of their own. Once it says
  // no, every group's job ends at its next progress report (with the engine's error) and the
  // study returns. Empty: always go on.
  std::function<bool()> keepGoing;
};

// The experiment's table. Columns may hold numbers, texts or booleans (as a data frame's
// columns do); a text cell is read as a number where a number is needed. `source` names the
// table in messages ("trials.csv", "standard input", "data frame").
struct StudyInput {
  std::string source;
  Table table;
  // A part of a larger table (the rows of some groups, as a share of a study holds them):
  // the number of each row in the whole table, from 1, for messages. Empty: 1, 2, 3, ...
  std::vector<size_t> rowNumbers;
  // "row N" of row `row` of the table.
  std::string RowName(size_t row) const;
};

// One block of a group: the trials of all its rows at one stimulus level.
struct Block {
  double x = 0;
  double correct = 0;
  double trials = 0;
};

struct GroupResult {
  std::vector<std::string> key;  // the values of the grouping columns, as texts
  std::vector<Block> blocks;     // in the order of their first rows
  int32_t seed = 0;              // the group's #random_seed
  jobs::JobInput job;            // exactly what was run: preference text and data
  jobs::JobOutcome outcome;      // what it gave
  bool ok = false;               // false: `error` holds the engine's message
  std::string error;
};

struct StudyResult {
  bool ok = false;         // false: the table or the options were refused; nothing else is set
  std::string error;       // then the message, naming the table, row and column where it can
  int32_t studySeed = 0;   // #random_seed of the options, or the fresh seed drawn
  bool seedGiven = false;  // true when the options gave #random_seed
  std::vector<GroupResult> groups;  // in order of first appearance in the table
  // The tidy results (see docs/study.md for every column); the tables on psi have rows only
  // with #psi_cuts.
  Table params, thresholds, slopes, fits, blocks, psiThresholds, psiSlopes;
  // Only when the job has runs > 0. The comparisons table grows with the square of the
  // groups, so it is not kept: ComparisonRows (study/comparisons.h) makes its rows from the
  // groups' runs as they are written or asked for.
  bool hasComparisons = false;
  std::vector<std::string> by, compareWithin;  // the options' grouping columns
  std::vector<double> cuts, conf;              // the job's cuts and confidence levels
  std::vector<double> psiCuts;                 // its levels of psi (with or without runs)
  // With conditions: the fit of every model of every unit, the likelihood-ratio tests and the
  // coefficients of the joint model (docs/joint.md).
  bool joint = false;
  Table models, modelComparisons, coefficients;
  bool AnyGroupFailed() const;
};

// Every table a study holds whole, by the name it is written under, in the order written
// (the comparisons are made as they are written and are not among them): what a study's
// output and the merge of its parts go by.
struct WholeTable {
  const char* name;
  Table StudyResult::*table;
};
const std::vector<WholeTable>& WholeTables();

// Runs the whole study. Groups are fitted on `options.parallel` threads; the results do not
// depend on that number.
StudyResult RunStudy(const StudyInput& input, const Options& options);

// The same from table text: CSV, or tab-separated when `separator` is '\t' (0: by the name,
// tab-separated when `source` ends in .tsv). A table that cannot be read is the study's error.
StudyResult RunStudyOnText(const std::string& text, const std::string& source,
                           const Options& options, char separator = 0);

// Reads a table file (CSV, or tab-separated when the name ends in .tsv; "-" reads standard
// input) into text columns. False with `error` set (naming the file) when it cannot be read.
bool ReadTableFile(const std::string& path, Table* table, std::string* error);
// The name a table file goes by in messages: the path, or "standard input" for "-".
std::string SourceName(const std::string& path);

// Group seeds. With #random_seed S, group g runs with GroupSeed(S, key of g): 64-bit FNV-1a
// over the decimal text of S and then each key value preceded by the byte 0x1F, mixed by
// the SplitMix64 finalizer, of which the top 31 bits are the seed. A group's seed depends on
// nothing but S and its own key values.
int32_t GroupSeed(int32_t studySeed, const std::vector<std::string>& key);

// --- Tidy tables of one job, for front ends that run jobs themselves ---------------------
// The job must have been run with the write keys of TidyWriteKeys() added to its preference
// text (AddTidyWriteKeys does that); without them the tables have no rows.
//   jobs::JobInput job{study::AddTidyWriteKeys(prefs), data, rows};
//   jobs::JobOutcome outcome = jobs::RunJob(job);
//   study::JobTables tables;
//   if (outcome.ok && study::TidyJob(job, outcome, &tables, &error)) ... tables.params ...
// The bundles on psi are written only with `psiCuts` (a job with #psi_cuts), so that the
// text of any other job stays as it was; AddTidyWriteKeys looks for #psi_cuts itself.
std::string TidyWriteKeys(bool psiCuts = false);
std::string AddTidyWriteKeys(const std::string& prefs);
// Whether the preference text gives #psi_cuts.
bool HasPsiCuts(const std::string& prefs);

struct JobTables {
  Table params;         // param, est, sd, quant_<p>..., lims_<p>..., fixed
  Table thresholds;     // cut, est, sd, quant_<p>..., lims_<p>...
  Table slopes;         // the same for the slopes
  Table psiThresholds;  // psi_cut, est, sd, ..., unreached: the thresholds on psi
  Table psiSlopes;      // the same for the slopes on psi
};

// The tables of one successful job. False with `error` set when the job's preference text
// cannot be read.
bool TidyJob(const jobs::JobInput& job, const jobs::JobOutcome& outcome, JobTables* tables,
             std::string* error);

}  // namespace kelvora::study
