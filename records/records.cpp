// Storage for the bundle members that the simulations and the limits fill.
#include "records/records.h"

#include "model/model.h"

namespace kelvora {

// Allocates a bundle's result matrices and lets callers treat levels of F and of psi alike:
// CutSetsOf pairs each list of levels with its bundles, and CutThresholdAndSlope picks the
// matching computation from the set's onPsi flag.
void AllocateMatrixBundle(MatrixBundle* bundle, bool full) {
  if (bundle == nullptr) return;
  m_allocate(bundle->sim);
  // The point estimates in est, like cpe, t1, t2, post and plims, get no storage here even when
  // full is set.
  if (full) {
    m_allocate(bundle->deriv);
    m_allocate(bundle->lff);
    m_allocate(bundle->bc);
    m_allocate(bundle->acc);
    m_allocate(bundle->lims);
  }
  m_allocate(bundle->quant);
  m_allocate(bundle->tlims);
  m_allocate(bundle->clims);
  m_allocate(bundle->clevels);
  m_allocate(bundle->ccensored);
}

// The sets copy no levels and point into settings, so they must not outlive it or a replacement of
// its level arrays.
CutSets CutSetsOf(RunSettings* settings) {
  return {{{settings->cuts, settings->nCuts, false, &settings->thresholds, &settings->slopes},
           {settings->psiCuts, settings->nPsiCuts, true, &settings->psiThresholds,
            &settings->psiSlopes}}};
}

void CutThresholdAndSlope(const CutBundles& set, uint32_t i, ShapeFunction shape, const double* p,
                          double* threshold, double* slope, int16_t code, bool logSlopes) {
  if (set.onPsi)
    PsiThresholdAndSlope(shape, p, set.levels[i], threshold, slope, code, logSlopes);
  else
    ThresholdAndSlope(shape, p, set.levels[i], threshold, slope, code, logSlopes);
}

}  // namespace kelvora
