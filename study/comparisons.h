// Differences of thresholds and slopes between groups that differ in one grouping column.
#pragma once

#include <cstddef>
#include <vector>

#include "study/study.h"

namespace kelvora::study {

// Percentile limits of the run-by-run differences of two independent bootstraps (at the
// levels `conf`, by the engine's percentile rule) and their two-sided p: twice the smaller
// of (1 + k) / (1 + R) over the two sides, k the differences at or below 0 or at or above 0
// and R the differences, at most 1. NaN differences (runs whose refit failed in either
// group) are left out.
struct Difference {
  std::vector<double> quant;
  double pTwoSided = 0;
  size_t runs = 0;  // the differences that count: runs whose refits gave a value in both groups
};
Difference CompareRuns(const std::vector<double>& first, const std::vector<double>& second,
                       const std::vector<double>& conf);

// The rows of a study's comparisons table, made a few pairs of groups at a time: the table
// grows with the square of the groups, so it is written out (or handed over) as it is made
// and never held whole unless a caller asks for that. Pairs come in the order of the groups
// (i < j), each with its threshold rows and then its slope rows, cut by cut, then those on psi
// (quantity psi_threshold and psi_slope, the level of psi in `cut`).
//   ComparisonRows rows(result);
//   Table chunk;
//   while (rows.Next(&chunk)) ... write chunk's rows ...
class ComparisonRows {
 public:
  explicit ComparisonRows(const StudyResult& result);

  // The columns of the table, without rows.
  Table Empty() const;
  // Replaces `chunk` by the rows of the next pairs (at least one pair's rows, about `rows` of
  // them); false, with `chunk` empty, when every pair has been given. The pairs of a chunk are
  // compared on every core, and their rows come in their order.
  bool Next(Table* chunk, size_t rows = 4096);

 private:
  bool Compared(const GroupResult& a, const GroupResult& b) const;
  void AppendPair(const GroupResult& a, const GroupResult& b, Table* chunk) const;

  const StudyResult& result_;
  std::vector<size_t> within_;  // indices of the key values that a pair must share
  size_t first_ = 0;
  size_t second_ = 1;
};

// The whole comparisons table of a study (empty without comparisons).
Table AllComparisons(const StudyResult& result);

}  // namespace kelvora::study
