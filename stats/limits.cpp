// Percentile and BCa confidence limits of every column of simulated values.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/parallel.h"
#include "runtime/registry.h"
#include "runtime/worker.h"
#include "stats/elements.h"
#include "stats/limits.h"

namespace kelvora {

using namespace stats_detail;

namespace {

// One bundle's limits, set up on the calling thread (which allocates and checks the result
// matrices) so that each column can then be done on any thread.
struct BundleLimits {
  MatrixBundle* bundle;
  bool bca, percentile;
};

bool BeginLimits(MatrixBundle* bundle, uint32_t n, BundleLimits* work) {
  matrix* sim = bundle->sim;
  if (n == 0 || !HasStorage(sim)) return false;
  const int32_t columns = Columns(sim);
  const int32_t rows = static_cast<int32_t>(n);

  if (bundle->quant == nullptr) bundle->quant = m_new(nullptr, 2, rows, columns);
  if (bundle->lims == nullptr) bundle->lims = m_new(nullptr, 2, rows, columns);
  if (bundle->quant->data == nullptr) m_allocate(bundle->quant);
  if (bundle->lims->data == nullptr) m_allocate(bundle->lims);

  const bool bca = m_mass(bundle->lims) > 0 && HasStorage(bundle->bc) && HasStorage(bundle->acc) &&
                   m_mass(bundle->bc) > 0 && m_mass(bundle->acc) > 0;
  const bool percentile = m_mass(bundle->quant) > 0;
  if (!bca && !percentile) return false;
  auto isNxK = [&](const matrix* m) {
    return m_getsize(m, 1) == rows && m_getsize(m, 2) == columns && m_mass(m) == rows * columns;
  };
  if (percentile && !isNxK(bundle->quant))
    Bug("Limits(): output matrix \"quant\" is the wrong shape");
  if (bca) {
    if (!isNxK(bundle->lims)) Bug("Limits(): output matrix \"lims\" is the wrong shape");
    if (m_mass(bundle->bc) != columns || m_mass(bundle->acc) != columns)
      Bug("Limits(): matrices \"bc\" and/or \"acc\" are the wrong size");
  }
  *work = BundleLimits{bundle, bca, percentile};
  return true;
}

// Column c's limits, with room for the column's values in `values`. Only the order statistics
// the limits read are put in place, which gives the values of a whole sort.
void ColumnLimits(const BundleLimits& work, const double* levels, uint32_t n, int32_t c,
                  double* values) {
  MatrixBundle* bundle = work.bundle;
  const int32_t runs = Rows(bundle->sim);
  // The runs of a quantity the data's fit does not have (a level of psi it never reaches)
  // bound nothing: its limits are NaN.
  const double* est = HasStorage(bundle->est) ? At(bundle->est, 0, c) : nullptr;
  if (est != nullptr && std::isnan(*est)) {
    for (uint32_t j = 0; j < n; j++) {
      const auto row = static_cast<int32_t>(j);
      if (work.percentile) *At(bundle->quant, row, c) = NaN;
      if (work.bca) *At(bundle->lims, row, c) = NaN;
    }
    return;
  }
  for (int32_t r = 0; r < runs; r++) values[r] = *At(bundle->sim, r, c);
  const double z0 = work.bca ? *Element(bundle->bc, c) : NaN;
  const double a = work.bca ? *Element(bundle->acc, c) : NaN;
  // The levels corrected for bias and skewness.
  std::vector<double> corrected(n);
  if (work.bca)
    for (uint32_t j = 0; j < n; j++) corrected[j] = BcaLevel(levels[j], z0, a);
  std::vector<double> read;
  if (work.percentile) read.insert(read.end(), levels, levels + n);
  if (work.bca) read.insert(read.end(), corrected.begin(), corrected.end());
  ArrangeForQuantiles(values, static_cast<uint32_t>(runs), read.data(), read.size());
  for (uint32_t j = 0; j < n; j++) {
    const auto row = static_cast<int32_t>(j);
    if (work.percentile) *At(bundle->quant, row, c) = Quantile(levels[j], values, runs);
    if (work.bca) *At(bundle->lims, row, c) = Quantile(corrected[j], values, runs);
  }
}

}  // namespace

void Limits(MatrixBundle* bundle, const double* levels, uint32_t n) {
  LimitsOfBundles(&bundle, 1, levels, n, 1);
}

void LimitsOfBundles(MatrixBundle* const* bundles, size_t nBundles, const double* levels,
                     uint32_t n, unsigned threads) {
  struct Column {
    size_t work;
    int32_t c;
  };
  std::vector<BundleLimits> works;
  std::vector<Column> columns;
  int32_t longest = 1;
  for (size_t b = 0; b < nBundles; b++) {
    BundleLimits work{};
    if (!BeginLimits(bundles[b], n, &work)) continue;
    works.push_back(work);
    for (int32_t c = 0; c < Columns(work.bundle->sim); c++)
      columns.push_back({works.size() - 1, c});
    longest = std::max(longest, Rows(work.bundle->sim));
  }
  threads = ThreadsFor(threads, columns.size());
  if (threads <= 1) {
    double* values = New<double>(static_cast<uint32_t>(longest));
    for (const Column& column : columns)
      ColumnLimits(works[column.work], levels, n, column.c, values);
    Destroy(values);
    return;
  }
  std::vector<double*> values(threads);
  RaiseParallelOutcome(RunInParallel(
      threads, columns.size(),
      [&](unsigned w) { values[w] = New<double>(static_cast<uint32_t>(longest)); },
      [&](unsigned long k, unsigned w) {
        ColumnLimits(works[columns[k].work], levels, n, columns[k].c, values[w]);
      },
      [&](unsigned w) { Destroy(values[w]); }));
}

}  // namespace kelvora
