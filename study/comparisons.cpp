/*
 * Compares pairs of a study's groups by subtracting their simulated thresholds and slopes run by
 * run, and lays the results out as table rows. ComparisonRows walks the pairs and remembers where
 * it stopped, so repeated calls to Next yield the table in chunks. Within a chunk the pairs are
 * chosen first, then compared on several threads, each filling its own table, and the tables are
 * joined in pair order. AllComparisons drains the same walk into one table.
 */
#include "study/comparisons.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <thread>
#include <utility>

#include "jobs/nan_reasons.h"
#include "runtime/parts.h"
#include "stats/limits.h"
#include "study/tidy.h"

namespace kelvora::study {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Column `col` of a job's result, one value per run.
std::vector<double> RunsOf(const jobs::JobOutcome& outcome, const std::string& name, size_t col) {
  std::vector<double> runs;
  const jobs::NamedArray* a = FindResult(outcome, name);
  // A missing result or column gives an empty vector, which CompareRuns turns into zero runs and a
  // NaN p.
  if (a == nullptr || col >= a->cols) return runs;
  // Values lie column by column: with 2000 rows, column 1 is elements 2000 to 3999.
  runs.assign(a->data.begin() + static_cast<std::ptrdiff_t>(col * a->rows),
              a->data.begin() + static_cast<std::ptrdiff_t>((col + 1) * a->rows));
  return runs;
}

// Pairs per thread below which another thread would cost more than it saves, and the most
// threads a chunk is compared on.
constexpr size_t kPairsPerThread = 16;
constexpr unsigned kMostThreads = 8;

// Moves the rows of `part` below those of `into`, which has the same columns.
void AppendColumns(Table* into, Table* part) {
  // Columns are matched by position. Numbers are copied but texts are moved, so the part's strings
  // must not be read afterwards.
  for (size_t c = 0; c < into->columns.size(); ++c) {
    Column& to = into->columns[c];
    Column& from = part->columns[c];
    to.numbers.insert(to.numbers.end(), from.numbers.begin(), from.numbers.end());
    std::move(from.texts.begin(), from.texts.end(), std::back_inserter(to.texts));
  }
}

// The runs whose refits gave parameters in both groups.
size_t RefitsInBoth(const jobs::JobOutcome& a, const jobs::JobOutcome& b) {
  const std::string alpha = std::string(kParamsResult) + ".sim";
  const std::vector<double> first = RunsOf(a, alpha, 0), second = RunsOf(b, alpha, 0);
  size_t both = 0;
  for (size_t r = 0; r < std::min(first.size(), second.size()); ++r)
    both += !std::isnan(first[r]) && !std::isnan(second[r]);
  return both;
}

bool DifferInOneColumn(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Both keys must have the same length, since a's length bounds the index into b. Equal keys give
  // 0 and are refused too.
  size_t differ = 0;
  for (size_t k = 0; k < a.size(); ++k) differ += a[k] != b[k];
  return differ == 1;
}

}  // namespace

Difference CompareRuns(const std::vector<double>& first, const std::vector<double>& second,
                       const std::vector<double>& conf) {
  std::vector<double> d;
  const size_t n = std::min(first.size(), second.size());
  for (size_t r = 0; r < n; ++r) {
    // Runs are paired by index, and a NaN on either side carries into the difference, so one test
    // drops the run for both groups.
    const double v = second[r] - first[r];
    if (!std::isnan(v)) d.push_back(v);
  }
  const auto count = static_cast<uint32_t>(d.size());
  // Only the order statistics that the quantiles read are put in place, not the whole order.
  if (!PlaceQuantileOrderStatistics(d.data(), count, conf.data(), conf.size()))
    std::sort(d.begin(), d.end());
  Difference out;
  out.runs = d.size();
  for (double p : conf) out.quant.push_back(Quantile(p, d.data(), count));
  if (d.empty()) {
    out.pTwoSided = kNaN;
    return out;
  }
  // A difference of exactly 0 counts on both sides.
  double atOrBelow = 0, atOrAbove = 0;
  for (double v : d) {
    atOrBelow += v <= 0.0;
    atOrAbove += v >= 0.0;
  }
  // Each side's share counts the observed difference's own null as one more run, (1 + k) /
  // (1 + R): R runs cannot show a p below 1 / (R + 1), and none is reported as 0.
  const double runs = static_cast<double>(d.size());
  // With 1999 differences, 20 of them at or below 0, p is 2 * 21 / 2000 = 0.021. If all are 0 the
  // formula gives 2, hence the cap at 1.
  out.pTwoSided = std::min(1.0, 2.0 * (1.0 + std::min(atOrBelow, atOrAbove)) / (1.0 + runs));
  return out;
}

// Only a reference to the result is kept, so it must outlive this object. Names that match no
// grouping column are ignored.
ComparisonRows::ComparisonRows(const StudyResult& result) : result_(result) {
  for (const std::string& name : result.compareWithin)
    for (size_t k = 0; k < result.by.size(); ++k)
      if (result.by[k] == name) within_.push_back(k);
}

Table ComparisonRows::Empty() const {
  // AppendPair fills these columns by position, so a change of order or number here must be made
  // there as well.
  Table t;
  for (const char* suffix : {"_1", "_2"})
    for (const std::string& name : result_.by) t.columns.push_back(Column::Texts(name + suffix));
  t.columns.push_back(Column::Texts("quantity"));
  t.columns.push_back(Column::Numbers("cut"));
  t.columns.push_back(Column::Numbers("difference"));
  for (double level : result_.conf)
    t.columns.push_back(Column::Numbers(LevelColumn("quant", level)));
  t.columns.push_back(Column::Numbers("p_two_sided"));
  t.columns.push_back(Column::Texts("nan"));
  return t;
}

bool ComparisonRows::Compared(const GroupResult& a, const GroupResult& b) const {
  // Grouped by two columns with the first in within_, a pair passes only if it differs in the
  // second.
  if (!a.ok || !b.ok || !DifferInOneColumn(a.key, b.key)) return false;
  for (size_t k : within_)
    if (a.key[k] != b.key[k]) return false;
  return true;
}

void ComparisonRows::AppendPair(const GroupResult& a, const GroupResult& b, Table* t) const {
  struct Quantity {
    const char* name;
    const char* result;
    // A reference, not a copy: the address tells the psi quantities from the others further down.
    const std::vector<double>& cuts;
  };
  const Quantity quantities[] = {{"threshold", kThresholdsResult, result_.cuts},
                                 {"slope", kSlopesResult, result_.cuts},
                                 {"psi_threshold", kPsiThresholdsResult, result_.psiCuts},
                                 {"psi_slope", kPsiSlopesResult, result_.psiCuts}};
  const size_t keys = 2 * result_.by.size();
  for (const Quantity& q : quantities) {
    const std::string name = q.result;
    for (size_t c = 0; c < q.cuts.size(); ++c) {
      const Difference diff =
          CompareRuns(RunsOf(a.outcome, name + ".sim", c), RunsOf(b.outcome, name + ".sim", c),
                      result_.conf);
      size_t col = 0;
      for (const std::string& v : a.key) t->columns[col++].texts.push_back(v);
      for (const std::string& v : b.key) t->columns[col++].texts.push_back(v);
      t->columns[keys].texts.push_back(q.name);
      t->columns[keys + 1].numbers.push_back(q.cuts[c]);
      // Second group minus first, the same sign as the run-by-run differences.
      const double difference =
          ResultAt(b.outcome, name + ".est", 0, c) - ResultAt(a.outcome, name + ".est", 0, c);
      t->columns[keys + 2].numbers.push_back(difference);
      // Why a cell is NaN: no run left to compare (no refit, or on psi a level out of reach of
      // the runs whose refits worked), or a level beyond the runs.
      const bool onPsi = &q.cuts == &result_.psiCuts;
      const jobs::NanReason none =
          onPsi && diff.runs == 0 && RefitsInBoth(a.outcome, b.outcome) > 0
              ? jobs::NanReason::kOutsidePsi
              : jobs::NanReason::kRefitsFailed;
      jobs::NanNotes notes;
      if (onPsi && std::isnan(difference)) notes.Add(jobs::NanReason::kOutsidePsi, "difference");
      for (size_t l = 0; l < diff.quant.size(); ++l) {
        t->columns[keys + 3 + l].numbers.push_back(diff.quant[l]);
        if (std::isnan(diff.quant[l]))
          notes.Add(diff.runs == 0 ? none : jobs::NanReason::kBeyondRuns,
                    t->columns[keys + 3 + l].name);
      }
      t->columns[keys + 3 + diff.quant.size()].numbers.push_back(diff.pTwoSided);
      if (std::isnan(diff.pTwoSided)) notes.Add(none, "p_two_sided");
      // The text goes in even when there are no notes, which keeps this column as long as the
      // others.
      t->columns.back().texts.push_back(notes.Text());
    }
  }
}

bool ComparisonRows::Next(Table* chunk, size_t rows) {
  *chunk = Empty();
  const std::vector<GroupResult>& groups = result_.groups;
  if (!result_.hasComparisons) return false;
  // The chunk's pairs first (each gives the same number of rows), then their rows.
  const size_t rowsPerPair = 2 * (result_.cuts.size() + result_.psiCuts.size());
  std::vector<std::pair<size_t, size_t>> pairs;
  bool more = false;
  for (; first_ < groups.size() && !more; ++first_, second_ = first_ + 1) {
    for (; second_ < groups.size(); ++second_) {
      // Tested before a pair is added, so a chunk may run over by part of a pair: at 6 rows per
      // pair and a limit of 4096, it closes with 683 pairs, 4098 rows.
      if (pairs.size() * rowsPerPair >= rows) {
        more = true;
        break;
      }
      if (Compared(groups[first_], groups[second_])) pairs.emplace_back(first_, second_);
    }
    // Leaving here skips the loop's increment, so first_ and second_ still point at the pair not
    // yet examined and the next call resumes there.
    if (more) break;
  }
  // 100 pairs allow 100 / 16 = 6 threads, fewer on a machine with fewer cores. The inner max
  // covers hardware_concurrency returning 0 when the core count is unknown.
  const unsigned threads = static_cast<unsigned>(std::min<size_t>(
      {std::max(1u, std::thread::hardware_concurrency()), kMostThreads,
       std::max<size_t>(1, pairs.size() / kPairsPerThread)}));
  std::vector<Table> parts(threads, Empty());
  auto comparePart = [&](unsigned part) {
    // Contiguous shares without gap or overlap: 100 pairs on 6 threads split as 0 to 15, 16 to 32,
    // and so on up to 83 to 99.
    const size_t begin = pairs.size() * part / threads, end = pairs.size() * (part + 1) / threads;
    for (size_t k = begin; k < end; ++k)
      AppendPair(groups[pairs[k].first], groups[pairs[k].second], &parts[part]);
  };
  RunParts(threads, comparePart);
  // Joining in part order restores the order of the pairs, whichever thread finished first.
  for (Table& part : parts) AppendColumns(chunk, &part);
  return more || chunk->rows() > 0;
}

Table AllComparisons(const StudyResult& result) {
  ComparisonRows rows(result);
  // Starting from the empty table gives the result its columns even when no pair qualifies.
  Table all = rows.Empty();
  Table chunk;
  while (rows.Next(&chunk)) AppendColumns(&all, &chunk);
  return all;
}

}  // namespace kelvora::study
