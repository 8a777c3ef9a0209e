// Bias correction and acceleration of the BCa confidence limits.
#include <cmath>
#include <vector>

#include "runtime/numeric.h"
#include "runtime/parallel.h"
#include "runtime/worker.h"
#include "stats/elements.h"
#include "stats/limits.h"

namespace kelvora {

using namespace stats_detail;

namespace {

// The terms of column c of a bundle, from its simulated values and L, each simulation's score
// projected on the column's least-favourable direction (column c of ldot x lff).
void ColumnTerms(MatrixBundle* bundle, matrix* L, int32_t c) {
  matrix* sim = bundle->sim;
  const int32_t runs = Rows(sim);
  const double est = *Element(bundle->est, c);
  // Only the simulations that produced a value count: a failed refit is NaN, and the
  // percentile rule leaves it out too.
  int32_t count = 0, valid = 0;
  bool varies = false;
  for (int32_t r = 0; r < runs; r++) {
    const double v = *At(sim, r, c);
    if (std::isnan(v)) continue;
    valid++;
    if (v <= est) count++;
    // The tolerance keeps the sign of the estimate: below a negative estimate every
    // column counts as varying.
    if (std::fabs(v - est) > est * 1e-12) varies = true;
  }
  // Without an estimate (a level of psi the fitted curve never reaches) nothing is corrected.
  double z0 = std::isnan(est) ? NaN : 0.0, a = z0;
  if (varies) {
    z0 = cg_inv(static_cast<double>(count) / (valid + 1));
    double sum = 0.0, sum3 = 0.0;
    for (int32_t r = 0; r < runs; r++) {
      if (std::isnan(*At(sim, r, c))) continue;
      const double l = *At(L, r, c);
      sum += l;
      sum3 += l * l * l;
    }
    const double mean = sum / valid;
    double ss = 0.0;
    for (int32_t r = 0; r < runs; r++) {
      if (std::isnan(*At(sim, r, c))) continue;
      const double d = *At(L, r, c) - mean;
      ss += d * d;
    }
    // a = (third moment about 0) / (6 sd^3)
    a = (sum3 / valid) / (6.0 * std::pow(ss / (valid - 1), 1.5));
  }
  if (double* cell = Element(bundle->bc, c)) *cell = z0;
  if (double* cell = Element(bundle->acc, c)) *cell = a;
}

}  // namespace

void BCATerms(MatrixBundle* bundle, matrix* ldot) { BCATermsOfBundles(&bundle, 1, ldot, 1); }

void BCATermsOfBundles(MatrixBundle* const* bundles, size_t nBundles, matrix* ldot,
                       unsigned threads) {
  struct Column {
    MatrixBundle* bundle;
    matrix* L;
    int32_t c;
  };
  std::vector<matrix*> products;  // made on the calling thread: they are host memory
  std::vector<Column> columns;
  for (size_t b = 0; b < nBundles; b++) {
    MatrixBundle* bundle = bundles[b];
    matrix* sim = bundle->sim;
    if (Rows(sim) == 0 || Columns(sim) == 0 || !HasStorage(sim) || !HasStorage(ldot) ||
        !HasStorage(bundle->lff) || !HasStorage(bundle->est))
      continue;
    products.push_back(m_mult(nullptr, ldot, bundle->lff));
    for (int32_t c = 0; c < Columns(sim); c++) columns.push_back({bundle, products.back(), c});
  }
  threads = ThreadsFor(threads, columns.size());
  if (threads <= 1) {
    for (const Column& column : columns) ColumnTerms(column.bundle, column.L, column.c);
  } else {
    RaiseParallelOutcome(RunInParallel(
        threads, columns.size(), [](unsigned) {},
        [&](unsigned long k, unsigned) {
          ColumnTerms(columns[k].bundle, columns[k].L, columns[k].c);
        },
        [](unsigned) {}));
  }
  for (matrix* L : products) m_free(L);
}

}  // namespace kelvora
