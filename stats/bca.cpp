// Bias correction and acceleration of the BCa confidence limits.
#include <cmath>

#include "runtime/numeric.h"
#include "stats/elements.h"
#include "stats/limits.h"

namespace kelvora {

using namespace stats_detail;

void BCATerms(MatrixBundle* bundle, matrix* ldot) {
  matrix* sim = bundle->sim;
  const int32_t runs = Rows(sim), columns = Columns(sim);
  if (runs == 0 || columns == 0 || !HasStorage(sim) || !HasStorage(ldot) ||
      !HasStorage(bundle->lff) || !HasStorage(bundle->est))
    return;

  // Column c of L: each simulation's score projected on the least-favourable direction.
  matrix* L = m_mult(nullptr, ldot, bundle->lff);
  for (int32_t c = 0; c < columns; c++) {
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
  m_free(L);
}

}  // namespace kelvora
