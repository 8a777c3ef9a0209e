// Bootstrap-t terms: each simulated value rescaled by a ratio of standard errors, once with
// the delta-method variance and once with the variance along the least-favourable direction.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fit/objective.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "stats/elements.h"
#include "stats/limits.h"

namespace kelvora {

using namespace stats_detail;

namespace {

bool Wanted(const matrix* target) { return target != nullptr && m_mass(target) > 0; }

// Run 0 stores the real-data variance w(c) throughout column c; run r rescales the deviation
// of simulation r from the estimate by sqrt(real-data variance / variance at its refit).
void Rescale(MatrixBundle* bundle, matrix* target, uint32_t run, matrix* w) {
  if (!Wanted(target)) return;
  const int32_t columns = Columns(target);
  if (run == 0) {
    if (target->data == nullptr) m_allocate(target);
    for (int32_t c = 0; c < columns; c++) {
      const double v = *Element(w, c);
      for (int32_t r = 0; r < Rows(target); r++) *At(target, r, c) = v;
    }
    return;
  }
  const int32_t row = static_cast<int32_t>(run - 1);
  for (int32_t c = 0; c < columns; c++) {
    double* cell = At(target, row, c);
    if (cell == nullptr) continue;
    const double* est = Element(bundle->est, c);
    const double* sim = At(bundle->sim, row, c);
    if (est == nullptr || sim == nullptr) {
      *cell = NaN;
      continue;
    }
    *cell = *est + (*sim - *est) * std::sqrt(*cell / *Element(w, c));
  }
}

}  // namespace

void VarianceEstimates(MatrixBundle* bundle, uint32_t run, matrix* fisher, matrix* cov,
                       matrix* derivs) {
  if (!Wanted(bundle->t1) && !Wanted(bundle->t2)) return;
  if (derivs != nullptr && m_mass(derivs) == 0) return;

  // Directions u(c) = cov d(c), scaled to unit length.
  matrix* U = derivs != nullptr ? m_mult(nullptr, cov, derivs) : m_copy(nullptr, cov);
  m_normalize(U, 1);

  // Delta-method variance d' cov d of each quantity (the diagonal of cov for the parameters).
  matrix* w1 = derivs != nullptr ? m_hessian(nullptr, derivs, cov) : m_diag(nullptr, cov);
  Rescale(bundle, bundle->t1, run, w1);

  // Variance along the least-favourable direction: 1 / (u' I u).
  matrix* w2 = m_hessian(nullptr, U, fisher);
  for (int32_t c = 0; c < m_mass(w2); c++) {
    double* v = Element(w2, c);
    *v = 1.0 / *v;
  }
  Rescale(bundle, bundle->t2, run, w2);

  m_free(w2);
  m_free(w1);
  m_free(U);
}

void BootstrapTLimits(MatrixBundle* bundle, const double* levels, uint32_t n) {
  matrix* limits = bundle->tlims;
  if (n == 0 || !Wanted(limits) || !HasStorage(bundle->t1) || !HasStorage(bundle->est)) return;
  if (limits->data == nullptr) m_allocate(limits);
  const int32_t columns = Columns(limits);
  if (Rows(limits) != static_cast<int32_t>(n) || Columns(bundle->t1) != columns)
    Bug("BootstrapTLimits(): output matrix \"tlims\" is the wrong shape");
  std::vector<double> sorted;
  for (int32_t c = 0; c < columns; c++) {
    sorted.clear();
    for (int32_t r = 0; r < Rows(bundle->t1); r++) {
      const double v = *At(bundle->t1, r, c);
      if (!std::isnan(v)) sorted.push_back(v);
    }
    std::sort(sorted.begin(), sorted.end());
    const double est = *At(bundle->est, 0, c);
    for (uint32_t j = 0; j < n; j++)
      *At(limits, static_cast<int32_t>(j), c) =
          std::isnan(est) ? NaN
                          : 2 * est - Quantile(1 - levels[j], sorted.data(),
                                               static_cast<uint32_t>(sorted.size()));
  }
}

void BootstrapT(Model* model, const double* params, const DataSet* data, RunSettings* settings,
                uint32_t run) {
  matrix* fisher = ExpectedFisher(nullptr, model->shape, params, data, model);
  matrix* cov = m_inverse(nullptr, fisher);
  // A tied gamma's variance is lambda's.
  matrix* paramDerivs = model->lambdaEqualsGamma ? ParameterDerivs(nullptr, model) : nullptr;
  VarianceEstimates(&settings->params, run, fisher, cov, paramDerivs);
  if (paramDerivs != nullptr) m_free(paramDerivs);
  for (const CutBundles& set : CutSetsOf(settings)) {
    const int32_t nCuts = static_cast<int32_t>(set.n);
    matrix* thresholdDerivs = m_new(nCuts > 0 ? M_ALLOCATE : nullptr, 2, 4, nCuts);
    matrix* slopeDerivs = m_new(nCuts > 0 ? M_ALLOCATE : nullptr, 2, 4, nCuts);
    Derivs(thresholdDerivs, slopeDerivs, model, model->shape, params, set);
    VarianceEstimates(set.thresholds, run, fisher, cov, thresholdDerivs);
    VarianceEstimates(set.slopes, run, fisher, cov, slopeDerivs);
    m_free(slopeDerivs);
    m_free(thresholdDerivs);
  }

  m_free(cov);
  m_free(fisher);
}

}  // namespace kelvora
