/*
 * Turns a finished study into one readable text. StudySummary writes a headline and then each
 * section in a fixed order to one shared string stream. The sections look up cells by column name
 * in the study's tidy tables, gather them as text and write them either as a Layout or as indented
 * lines. The threshold differences are the exception: no table of them is held, so they are
 * generated in chunks until enough rows are found. A section with nothing to show writes no
 * heading, apart from the list of groups.
 */
#include "study/summary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>

#include "jobs/summary.h"
#include "study/comparisons.h"

namespace kelvora::study {

namespace {

std::string Number(double v) { return jobs::SummaryNumber(v); }

std::string Join(const std::vector<std::string>& parts, const std::string& between) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : between) + p;
  return out;
}

// Rows of texts printed in aligned columns: texts to the left, numbers to the right.
class Layout {
 public:
  // The header is stored as row 0, so it takes part in the column widths and there is always a
  // first row for Print to measure.
  explicit Layout(std::vector<std::string> header) : rows_{std::move(header)} {}
  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  void Print(std::ostringstream& out, const std::vector<bool>& right) const {
    // The header fixes the number of columns: no later row may have more cells than it, and
    // `right` needs one entry per column. Widths need every row first, hence printing only at the
    // end. With "subject" above "s1" the width is 7, so "s1" gets five spaces after it; a
    // right-aligned "7" under "seed" gets three before it.
    std::vector<size_t> width(rows_[0].size(), 0);
    for (const auto& row : rows_)
      for (size_t k = 0; k < row.size(); ++k) width[k] = std::max(width[k], row[k].size());
    for (const auto& row : rows_) {
      std::string line = " ";
      for (size_t k = 0; k < row.size(); ++k) {
        const std::string pad(width[k] - row[k].size(), ' ');
        line += " " + (right[k] ? pad + row[k] : row[k] + pad);
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out << line << "\n";
    }
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

// A column the table lacks, or a row past its end, gives an empty text instead of failing; Notes
// and the NaN reasons skip such texts. Numbers go through the summary's own format, while texts
// and booleans are taken as they are.
std::string Cell(const Table& t, const std::string& column, size_t row) {
  const Column* c = t.Find(column);
  if (c == nullptr || row >= c->size()) return "";
  return c->kind == Kind::kNumber ? Number(c->numbers[row]) : c->Text(row);
}

std::string Key(const Table& t, const std::vector<std::string>& by, size_t row,
                const std::string& suffix = "") {
  // The suffix picks one side of a comparison: with `by` {"subject", "condition"} and "_1", the
  // cells of subject_1 and condition_1 are joined, for example to "s1/left". Without grouping
  // columns there is a single group, called "all rows".
  std::vector<std::string> values;
  for (const std::string& name : by) values.push_back(Cell(t, name + suffix, row));
  return values.empty() ? "all rows" : Join(values, "/");
}

// The outermost pair of limits a table has: bootstrap-t (tlims_, asked for by
// #do_bootstrap_t) where any is a number, else BCa (lims_) where any is, else the grid
// posterior's credible limits (post_) where any is, else percentile (quant_).
struct Outer {
  // `kind` is the wording for the title, `low` and `high` are column names. An empty `kind` means
  // the table has no limits, and the caller then leaves out both columns.
  std::string kind, low, high;
};

Outer OuterLimits(const Table& t) {
  // The order of this list is the order of preference, and the first kind that qualifies is used
  // for the whole table.
  for (const auto& [prefix, kind] :
       {std::pair{"tlims_", "bootstrap-t"}, std::pair{"lims_", "BCa"},
        std::pair{"post_", "credible"}, std::pair{"quant_", "percentile"}}) {
    // Names are gathered in table order, so the first and last are the outermost pair only while
    // the table lists its limits from lowest to highest: lims_0.025, lims_0.5, lims_0.975 gives
    // the first and the third. Requiring a digit after the prefix keeps out columns that merely
    // begin the same way.
    std::vector<std::string> names;
    for (const Column& c : t.columns)
      if (c.name.rfind(prefix, 0) == 0 && c.name.size() > std::strlen(prefix) &&
          (std::isdigit(static_cast<unsigned char>(c.name[std::strlen(prefix)])) != 0))
        names.push_back(c.name);
    if (names.size() < 2) continue;
    // Only the two outermost columns are examined, and a single number in either is enough.
    // Percentile limits are accepted even when all are NaN, so that the columns still appear and
    // the notes on NaN limits have something to refer to.
    bool any = false;
    for (const std::string& n : {names.front(), names.back()})
      for (double v : t.Find(n)->numbers) any = any || !std::isnan(v);
    if (any || std::string(prefix) == "quant_") return {kind, names.front(), names.back()};
  }
  return {};
}

void Groups(std::ostringstream& out, const StudyResult& r, const std::vector<std::string>& by) {
  out << "\nGroups\n";
  std::vector<std::string> header = by;
  if (header.empty()) header.push_back("group");
  for (const char* c : {"blocks", "trials", "seed", "status"}) header.push_back(c);
  Layout layout(header);
  // Without grouping columns the header has the one column "group", so one left-aligned entry is
  // needed here to keep the flags in step with it.
  std::vector<bool> right(by.empty() ? 1 : by.size(), false);
  for (bool b : {true, true, true, false}) right.push_back(b);
  for (size_t g = 0; g < r.fits.rows(); ++g) {
    std::vector<std::string> row;
    if (by.empty()) row.push_back("all rows");
    for (const std::string& name : by) row.push_back(Cell(r.fits, name, g));
    // Counts and seeds in full.
    for (const char* c : {"blocks", "trials", "seed"}) row.push_back(r.fits.Find(c)->Text(g));
    // The engine's message would break the column layout, so only a pointer to it stands here;
    // StudySummary prints the full status later under "Not fitted".
    row.push_back(Cell(r.fits, "status", g) == "ok" ? "ok" : "not fitted (below)");
    layout.Add(row);
  }
  layout.Print(out, right);
}

// The thresholds at the cuts on F (column "cut") or on psi ("psi_cut", headed "level").
void Thresholds(std::ostringstream& out, const Table& t, const std::vector<std::string>& by,
                const std::string& title, const char* cut = "cut", const char* header = "cut") {
  if (t.rows() == 0) return;
  // One kind of limits is chosen for all rows, so a row without a number of that kind shows NaN
  // and does not fall back to another kind. The title keeps what follows the underscore:
  // "lims_0.025" becomes "0.025".
  const Outer limits = OuterLimits(t);
  out << "\n" << title;
  if (!limits.kind.empty())
    out << "; " << limits.kind << " limits " << limits.low.substr(limits.low.find('_') + 1)
        << " to " << limits.high.substr(limits.high.find('_') + 1);
  out << "\n";
  std::vector<std::string> columns = by;
  for (const char* c : {header, "estimate", "s.d."}) columns.push_back(c);
  if (!limits.kind.empty()) {
    columns.push_back("low");
    columns.push_back("high");
  }
  Layout layout(columns);
  std::vector<bool> right(by.size(), false);
  // Resizing sets only the added entries to true, so the grouping columns stay left-aligned: with
  // two of them and limits shown, the flags are two false and five true.
  right.resize(columns.size(), true);
  for (size_t i = 0; i < t.rows(); ++i) {
    std::vector<std::string> row;
    for (const std::string& name : by) row.push_back(Cell(t, name, i));
    for (const char* c : {cut, "est", "sd"}) row.push_back(Cell(t, c, i));
    if (!limits.kind.empty()) {
      row.push_back(Cell(t, limits.low, i));
      row.push_back(Cell(t, limits.high, i));
    }
    layout.Add(row);
  }
  layout.Print(out, right);
}

// The first kSummaryComparisons rows of the threshold differences (of `quantity`: threshold or
// psi_threshold), made as the comparisons table is (a few pairs at a time), so that a study
// of many groups is not compared whole.
void Comparisons(std::ostringstream& out, const StudyResult& r, const std::string& quantity,
                 const std::string& title, const char* header) {
  ComparisonRows rows(r);
  // The kept rows start from the same columns as the chunks, because the copy below pairs the
  // columns by position.
  Table t = rows.Empty();
  Table chunk;
  bool more = false;
  while (!more && rows.Next(&chunk)) {
    for (size_t i = 0; i < chunk.rows(); ++i) {
      if (Cell(chunk, "quantity", i) != quantity) continue;
      // The limit is tested only on a row of the wanted quantity, so `more` means that a further
      // such row exists: exactly 24 matches leave it false, and a 25th sets it without being
      // copied. The break leaves this chunk, and `more` then stops further chunks from being made.
      if (t.rows() == kSummaryComparisons) {
        more = true;
        break;
      }
      for (size_t k = 0; k < t.columns.size(); ++k) {
        const Column& from = chunk.columns[k];
        Column& to = t.columns[k];
        // Each column holds its values in the one vector that matches its kind. Appending to that
        // vector in every column keeps all columns equally long.
        if (from.kind == Kind::kNumber) to.numbers.push_back(from.numbers[i]);
        if (from.kind == Kind::kText) to.texts.push_back(from.texts[i]);
        if (from.kind == Kind::kBoolean) to.booleans.push_back(from.booleans[i]);
      }
    }
  }
  if (t.rows() == 0) return;
  const std::vector<std::string>& by = r.by;
  std::vector<std::string> quant;
  for (const Column& c : t.columns)
    if (c.name.rfind("quant_", 0) == 0) quant.push_back(c.name);
  out << "\n" << title;
  // The 6 is the length of "quant_", so "quant_0.025" is titled "0.025". With fewer than two such
  // columns there is no pair, and the title, header and rows all leave the limits out.
  if (quant.size() >= 2)
    out << "; percentile limits " << quant.front().substr(6) << " to " << quant.back().substr(6);
  out << "\n";
  std::vector<std::string> columns = {"first", "second", header, "difference"};
  if (quant.size() >= 2) {
    columns.push_back("low");
    columns.push_back("high");
  }
  columns.push_back("p");
  Layout layout(columns);
  std::vector<bool> right = {false, false};
  right.resize(columns.size(), true);
  for (size_t i = 0; i < t.rows(); ++i) {
    std::vector<std::string> row = {Key(t, by, i, "_1"), Key(t, by, i, "_2"), Cell(t, "cut", i),
                                    Cell(t, "difference", i)};
    if (quant.size() >= 2) {
      row.push_back(Cell(t, quant.front(), i));
      row.push_back(Cell(t, quant.back(), i));
    }
    row.push_back(Cell(t, "p_two_sided", i));
    layout.Add(row);
  }
  layout.Print(out, right);
  if (more) out << "  ... and more in the comparisons table (with the slopes' differences)\n";
  // Why the NaN cells of the rows above are NaN: each reason once, with the rows it holds for.
  std::vector<std::pair<std::string, size_t>> reasons;
  // Reasons are kept in the order they first appear and counted by exact text, so three rows with
  // the same reason give one line beginning "NaN in 3 rows". Only the rows shown are counted, not
  // those beyond the limit.
  for (size_t i = 0; i < t.rows(); ++i) {
    const std::string text = Cell(t, "nan", i);
    if (text.empty()) continue;
    auto same = std::find_if(reasons.begin(), reasons.end(),
                             [&](const auto& reason) { return reason.first == text; });
    if (same == reasons.end())
      reasons.emplace_back(text, 1);
    else
      ++same->second;
  }
  for (const auto& [text, count] : reasons)
    out << "  NaN in " << count << (count == 1 ? " row" : " rows") << ": " << text << "\n";
}

// With conditions: every unit's models with their fit, and the likelihood-ratio tests.
void JointModels(std::ostringstream& out, const StudyResult& r) {
  // The columns that come before "model" in the models table identify the unit. Both tables below
  // are labelled with them, so any column placed ahead of "model" would be taken as part of the
  // unit's name.
  std::vector<std::string> units;
  for (const Column& c : r.models.columns) {
    if (c.name == "model") break;
    units.push_back(c.name);
  }
  // Each pair is a column's name in the table and its heading in the print. Every named column
  // must exist, since its kind decides the alignment: numbers right, texts and booleans left.
  auto print = [&](const std::string& title, const Table& t,
                   const std::vector<std::pair<std::string, std::string>>& columns) {
    if (t.rows() == 0) return;
    out << "\n" << title << "\n";
    std::vector<std::string> header = units;
    for (const auto& [name, label] : columns) header.push_back(label);
    Layout layout(header);
    std::vector<bool> right(units.size(), false);
    for (size_t k = 0; k < columns.size(); ++k)
      right.push_back(t.Find(columns[k].first)->kind == Kind::kNumber);
    for (size_t i = 0; i < t.rows(); ++i) {
      std::vector<std::string> row;
      for (const std::string& name : units) row.push_back(Cell(t, name, i));
      for (const auto& [name, label] : columns) row.push_back(Cell(t, name, i));
      layout.Add(row);
    }
    layout.Print(out, right);
  };
  print("Joint models of each unit's conditions (k coefficients; the saturated model: one per "
        "block)",
        r.models,
        {{"model", "model"}, {"free_params", "k"}, {"loglik", "loglik"}, {"aic", "AIC"},
         {"bic", "BIC"}, {"converged", "converged"}});
  // The bootstrap's refits of the study's model (the rows with runs), as a job's summary says.
  std::vector<std::string> refits;
  const Column* runs = r.models.Find("runs");
  for (size_t i = 0; runs != nullptr && i < r.models.rows(); ++i) {
    // NaN in "runs" marks a model that was not bootstrapped. The test must come before the casts,
    // as converting NaN to an integer is undefined.
    if (std::isnan(runs->numbers[i])) continue;
    for (const std::string& sentence :
         jobs::RefitSentences(static_cast<size_t>(runs->numbers[i]),
                              static_cast<size_t>(r.models.Find("failed")->numbers[i]),
                              static_cast<size_t>(r.models.Find("unconverged")->numbers[i])))
      refits.push_back("  " + Key(r.models, units, i) + ": " + sentence);
  }
  for (const std::string& line : refits) out << line << "\n";
  print("Model comparisons by likelihood ratio (p_boot: parametric bootstrap under the lesser)",
        r.modelComparisons,
        {{"lesser", "lesser"}, {"fuller", "fuller"}, {"tlr", "TLR"}, {"df", "df"},
         {"p_chisq", "p_chisq"}, {"p_boot", "p_boot"}, {"failed", "failed"},
         {"unconverged", "unconverged"}});
}

// Lines "key: text" of a table's text column, where it is not empty.
void Notes(std::ostringstream& out, const std::string& title, const Table& t,
           const std::vector<std::string>& by, const std::string& column,
           const std::string& label = "") {
  std::vector<std::string> lines;
  for (size_t i = 0; i < t.rows(); ++i) {
    const std::string text = Cell(t, column, i);
    // "ok" is skipped so that the status column can be passed here as well: its remaining texts
    // are then the messages of the groups that failed.
    if (text.empty() || text == "ok") continue;
    // `label` serves both as the column to read and as the word printed, so "cut" gives a line
    // such as "s1 cut 0.5: ..." and tells apart the rows of one group.
    const std::string where = label.empty() ? "" : " " + label + " " + Cell(t, label, i);
    lines.push_back("  " + Key(t, by, i) + where + ": " + text);
  }
  if (lines.empty()) return;
  out << "\n" << title << "\n";
  for (const std::string& line : lines) out << line << "\n";
}

// The rows of the thresholds on psi whose level some refitted curves never reach.
void Unreached(std::ostringstream& out, const Table& t, const std::vector<std::string>& by) {
  // A table without this column gives a null pointer, which the loop condition checks before each
  // access; no lines are gathered and the section is left out.
  const Column* unreached = t.Find("unreached");
  std::vector<std::string> lines;
  for (size_t i = 0; unreached != nullptr && i < t.rows(); ++i) {
    if (unreached->numbers[i] <= 0) continue;
    lines.push_back("  " + Key(t, by, i) + " level " + Cell(t, "psi_cut", i) + ": " +
                    unreached->Text(i) + " runs");
  }
  if (lines.empty()) return;
  out << "\nRuns whose refitted psi never reaches the level (left out of its limits)\n";
  for (const std::string& line : lines) out << line << "\n";
}

}  // namespace

std::string StudySummary(const StudyResult& r) {
  const std::vector<std::string>& by = r.by;
  std::ostringstream out;
  size_t fitted = 0;
  // Each true counts as 1, so this is the number of groups that were fitted.
  for (const GroupResult& g : r.groups) fitted += g.ok;
  out << "kelvora study: " << r.groups.size() << (r.groups.size() == 1 ? " group" : " groups");
  if (!by.empty()) out << " by " << Join(by, ", ");
  out << ", " << fitted << " fitted; study seed " << r.studySeed
      << (r.seedGiven ? "" : " (drawn afresh: #random_seed " + std::to_string(r.studySeed) +
                                 " repeats this study)")
      << "\n";
  Groups(out, r, by);
  Thresholds(out, r.thresholds, by, "Thresholds: x at which F reaches the cut");
  Thresholds(out, r.psiThresholds, by,
             "Thresholds on psi: x at which psi, guess and lapse rates included, reaches the level",
             "psi_cut", "level");
  // The comparisons exist only for a job with runs, so this is checked before any rows are asked
  // for.
  if (r.hasComparisons) {
    Comparisons(out, r, "threshold", "Differences of the thresholds (second minus first)", "cut");
    if (!r.psiCuts.empty())
      Comparisons(out, r, "psi_threshold",
                  "Differences of the thresholds on psi (second minus first)", "level");
  }
  if (r.joint) JointModels(out, r);
  Notes(out, "Warnings (estimates on a bound of their prior, and the engine's)", r.fits, by,
        "warnings");
  Notes(out, "Not fitted", r.fits, by, "status");
  Notes(out, "NaN limits of the thresholds", r.thresholds, by, "nan", "cut");
  Notes(out, "NaN limits of the thresholds on psi", r.psiThresholds, by, "nan", "psi_cut");
  Unreached(out, r.psiThresholds, by);
  // The closing list names the optional tables under the same conditions as the sections above, so
  // it has to change along with them.
  out << "\nTables: params, thresholds, slopes"
      << (r.psiCuts.empty() ? "" : ", psi_thresholds, psi_slopes") << ", fits, blocks"
      << (r.hasComparisons ? ", comparisons" : "")
      << (r.joint ? ", models, model_comparisons, coefficients" : "") << "\n";
  return out.str();
}

}  // namespace kelvora::study
