/*
 * Checks an experiment's table and pools its rows into groups of stimulus blocks. PoolGroups first
 * checks the options and the table's shape and finds the columns, then reads row by row through
 * CellReader and adds each row to the block for its group key and stimulus value. CellReader keeps
 * the message of a failed check in its error field, which PoolGroups hands to the caller.
 * PutBlocks lays pooled blocks out as the matrix of a job.
 */
#include "study/groups.h"

#include <cmath>
#include <map>

#include "study/text.h"
#include "study/values.h"

namespace kelvora::study {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Reads cells of one table, with messages that name the table, the row and the column.
class CellReader {
 public:
  explicit CellReader(const StudyInput& input) : source_(input.source), input_(input) {}

  std::string error;

  // Finds the one column with this name, or sets error and returns null. The first match is kept
  // while the count goes on, so a name that appears twice is refused instead of resolved by
  // position.
  const Column* Require(const Table& table, const std::string& name) {
    const Column* found = nullptr;
    int count = 0;
    for (const Column& c : table.columns)
      if (c.name == name && count++ == 0) found = &c;
    if (count > 1) {
      error =
          source_ + ": the header has " + std::to_string(count) + " columns named " + Quoted(name);
      return nullptr;
    }
    if (found == nullptr) {
      std::string names;
      for (const Column& c : table.columns) names += (names.empty() ? "" : ", ") + c.name;
      error = source_ + ": no column " + Quoted(name) + " (the columns are: " + names + ")";
    }
    return found;
  }

  // A stimulus value must be finite. PoolGroups relies on this: the value becomes a key of an
  // ordered map, and a NaN would break the map's ordering.
  bool Level(const Column& c, size_t row, double* value) {
    if (!Number(c, row, value)) return false;
    if (!std::isfinite(*value))
      return Fail(c, row, Quoted(c.Text(row)) + " is not a finite number");
    return true;
  }

  bool Count(const Column& c, size_t row, double* value) {
    if (!Number(c, row, value)) return false;
    // Infinity equals its own floor, so finiteness is tested separately. 12 passes; 2.5, -1 and
    // NaN do not.
    if (!(std::isfinite(*value) && *value >= 0 && std::floor(*value) == *value))
      return Fail(c, row, Quoted(c.Text(row)) + " is not a count (a whole number, 0 or more)");
    return true;
  }

  bool Outcome(const Column& c, size_t row, bool* correct) {
    if (c.kind == Kind::kBoolean) {
      *correct = c.booleans[row];
      return true;
    }
    if (c.kind == Kind::kNumber && (c.numbers[row] == 0 || c.numbers[row] == 1)) {
      *correct = c.numbers[row] == 1;
      return true;
    }
    if (c.kind == Kind::kText && ParseOutcome(c.texts[row], correct)) return true;
    if (Empty(c, row)) return Fail(c, row, "is empty");
    return Fail(c, row,
                Quoted(c.Text(row)) +
                    " is not the outcome of a trial (1/0, true/false, yes/no, correct/incorrect)");
  }

  bool Key(const Column& c, size_t row, std::string* value) {
    *value = c.Text(row);
    if (Empty(c, row))
      return Fail(c, row, "is empty: every row needs a value of each grouping column");
    // A data frame's missing number (NaN, R's NA) is no group's value either.
    if (c.kind == Kind::kNumber && std::isnan(c.numbers[row]))
      return Fail(c, row, "is missing: every row needs a value of each grouping column");
    // Tables that were not read from text (a front end's frames) are held to the same rule.
    const size_t bad = FirstNonUtf8(*value);
    if (bad != std::string::npos) return Fail(c, row, NotUtf8(*value, bad));
    return true;
  }

  // Records the message and returns false, so a check can fail with one return. A text that starts
  // with "is " continues the sentence after the column name (column "x" is empty); any other text
  // follows a colon (column "x": "abc" is not a number).
  bool Fail(const Column& c, size_t row, const std::string& what) {
    const bool sentence = what.rfind("is ", 0) == 0;
    error = source_ + ": " + RowName(row) + ", column " + Quoted(c.name) + (sentence ? " " : ": ") +
            what;
    return false;
  }

  std::string RowName(size_t row) const { return input_.RowName(row); }

 private:
  static bool Empty(const Column& c, size_t row) {
    if (c.kind != Kind::kText) return false;
    for (char ch : c.texts[row])
      if (ch != ' ' && ch != '\t') return false;
    return true;
  }

  bool Number(const Column& c, size_t row, double* value) {
    switch (c.kind) {
      case Kind::kNumber:
        *value = c.numbers[row];
        return true;
      case Kind::kBoolean:
        *value = c.booleans[row] ? 1 : 0;
        return true;
      case Kind::kText:
        if (Empty(c, row)) return Fail(c, row, "is empty");
        if (ParseNumber(c.texts[row], value)) return true;
        return Fail(c, row, Quoted(c.texts[row]) + " is not a number");
    }
    return false;
  }

  const std::string& source_;
  const StudyInput& input_;
};

struct GroupBuilder {
  PooledGroup group;
  std::map<double, size_t> blockOf;  // exact stimulus value -> index in group.blocks
  // Kept so that a group without trials can be reported by the row that started it.
  size_t firstRow = 0;
};

}  // namespace

bool PoolGroups(const StudyInput& input, const Options& options, std::vector<PooledGroup>* groups,
                std::string* error) {
  const Table& table = input.table;
  CellReader cells(input);
  auto fail = [&] {
    *error = cells.error;
    return false;
  };
  if (!options.trials.empty() && !options.wrong.empty()) {
    *error = "give the number of trials or the number wrong, not both";
    return false;
  }
  // Cells are later read by one row index across the columns, so the columns must be of equal
  // length.
  for (const Column& c : table.columns)
    if (c.size() != table.rows()) {
      *error = input.source + ": column " + Quoted(c.name) + " has " + std::to_string(c.size()) +
               " rows, column " + Quoted(table.columns[0].name) + " has " +
               std::to_string(table.rows());
      return false;
    }
  if (table.columns.empty()) {
    *error = input.source + ": no header row (the table is empty)";
    return false;
  }
  const Column* x = cells.Require(table, options.x);
  const Column* correct = x ? cells.Require(table, options.correct) : nullptr;
  if (correct == nullptr) return fail();
  // With a column of trials or of wrong answers each row is a whole block; without either, each
  // row is a single trial.
  const bool blockLevel = !options.trials.empty() || !options.wrong.empty();
  const Column* total = nullptr;
  if (blockLevel) {
    total = cells.Require(table, options.trials.empty() ? options.wrong : options.trials);
    if (total == nullptr) return fail();
  }
  std::vector<const Column*> by;
  for (const std::string& name : options.by) {
    by.push_back(cells.Require(table, name));
    if (by.back() == nullptr) return fail();
  }
  if (table.rows() == 0) {
    *error = input.source + ": the table has no rows below the header";
    return false;
  }

  std::vector<GroupBuilder> builders;
  std::map<std::vector<std::string>, size_t> groupOf;
  // Refilled for each row. Without grouping columns the key stays empty and the whole table forms
  // one group.
  std::vector<std::string> key(by.size());
  for (size_t row = 0; row < table.rows(); ++row) {
    for (size_t k = 0; k < by.size(); ++k)
      if (!cells.Key(*by[k], row, &key[k])) return fail();
    Block trial;
    if (!cells.Level(*x, row, &trial.x)) return fail();
    if (blockLevel) {
      double other = 0;
      if (!cells.Count(*correct, row, &trial.correct) || !cells.Count(*total, row, &other))
        return fail();
      // With a column of wrong answers the total is derived: 7 correct and 3 wrong give 10 trials.
      // The next check cannot fail then, as Count refuses negative values.
      trial.trials = options.trials.empty() ? trial.correct + other : other;
      if (trial.correct > trial.trials) {
        *error = input.source + ": " + input.RowName(row) + ", column " +
                 Quoted(correct->name) + ": " + FormatNumber(trial.correct) +
                 " correct is more than the " + FormatNumber(trial.trials) + " trials of column " +
                 Quoted(total->name);
        return false;
      }
    } else {
      bool right = false;
      if (!cells.Outcome(*correct, row, &right)) return fail();
      trial.correct = right ? 1 : 0;
      trial.trials = 1;
    }

    // The key is tried with the index that the next builder would get, and a builder is added only
    // if the key is new. Blocks use the same pattern below.
    auto [g, isNew] = groupOf.try_emplace(key, builders.size());
    if (isNew) {
      builders.emplace_back();
      builders.back().group.key = key;
      builders.back().firstRow = row;
    }
    GroupBuilder& b = builders[g->second];
    auto [block, newBlock] = b.blockOf.try_emplace(trial.x, b.group.blocks.size());
    if (newBlock) {
      b.group.blocks.push_back(trial);
    } else {
      // Rows with the same group and stimulus add up: 3 of 5 and 4 of 5 correct become 7 of 10.
      b.group.blocks[block->second].correct += trial.correct;
      b.group.blocks[block->second].trials += trial.trials;
    }
  }

  // Reached only when every row has passed, so a bad cell leaves the caller's groups as they were.
  groups->clear();
  for (GroupBuilder& b : builders) {
    double trials = 0;
    for (const Block& block : b.group.blocks) trials += block.trials;
    // Single blocks may have no trials, as long as the group has some.
    if (trials == 0) {
      *error = input.source + ": " + input.RowName(b.firstRow) + ", column " +
               Quoted(blockLevel ? total->name : correct->name) +
               ": the group of this row has no trials";
      return false;
    }
    groups->push_back(std::move(b.group));
  }
  return true;
}

void PutBlocks(const std::vector<Block>& blocks, jobs::JobInput* job) {
  job->rows = blocks.size();
  job->data.resize(3 * blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Stored column by column: blocks with 3 of 5 correct at x = 1 and 4 of 5 at x = 2 give 1, 2,
    // 3, 4, 2, 1.
    job->data[i] = blocks[i].x;
    job->data[i + job->rows] = blocks[i].correct;
    job->data[i + 2 * job->rows] = blocks[i].trials - blocks[i].correct;
  }
}

}  // namespace kelvora::study
