// Percentile and BCa confidence limits of every column of simulated values.
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"
#include "stats/elements.h"
#include "stats/limits.h"

namespace kelvora {

using namespace stats_detail;

void Limits(MatrixBundle* bundle, const double* levels, uint32_t n) {
  matrix* sim = bundle->sim;
  if (n == 0 || !HasStorage(sim)) return;
  const int32_t runs = Rows(sim), columns = Columns(sim);
  const int32_t rows = static_cast<int32_t>(n);

  if (bundle->quant == nullptr) bundle->quant = m_new(nullptr, 2, rows, columns);
  if (bundle->lims == nullptr) bundle->lims = m_new(nullptr, 2, rows, columns);
  if (bundle->quant->data == nullptr) m_allocate(bundle->quant);
  if (bundle->lims->data == nullptr) m_allocate(bundle->lims);

  const bool bca = m_mass(bundle->lims) > 0 && HasStorage(bundle->bc) && HasStorage(bundle->acc) &&
                   m_mass(bundle->bc) > 0 && m_mass(bundle->acc) > 0;
  const bool percentile = m_mass(bundle->quant) > 0;
  if (!bca && !percentile) return;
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

  double* sorted = New<double>(runs > 0 ? runs : 1);
  int32_t saved[kMaxDims];
  m_getpoint(sim, saved);
  const int32_t origin[kMaxDims] = {};
  m_asetpoint(sim, origin);
  matrix* column = m_slice(sim, 2, runs, 1);
  for (int32_t c = 0; c < columns; c++) {
    if (c > 0) m_moveslice(column, sim, 2, 1);
    m_sortvals(sorted, column);
    const double z0 = bca ? *Element(bundle->bc, c) : NaN;
    const double a = bca ? *Element(bundle->acc, c) : NaN;
    for (int32_t j = 0; j < rows; j++) {
      const double p = levels[j];
      if (percentile) *At(bundle->quant, j, c) = Quantile(p, sorted, runs);
      if (bca) {
        // The level corrected for bias and skewness.
        *At(bundle->lims, j, c) = Quantile(BcaLevel(p, z0, a), sorted, runs);
      }
    }
  }
  m_free(column);
  m_asetpoint(sim, saved);
  Destroy(sorted);
}

}  // namespace kelvora
