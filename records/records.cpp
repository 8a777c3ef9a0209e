// Storage for the bundle members that the simulations and the limits fill.
#include "records/records.h"

namespace kelvora {

void AllocateMatrixBundle(MatrixBundle* bundle, bool full) {
  if (bundle == nullptr) return;
  m_allocate(bundle->sim);
  if (full) {
    m_allocate(bundle->deriv);
    m_allocate(bundle->lff);
    m_allocate(bundle->bc);
    m_allocate(bundle->acc);
    m_allocate(bundle->lims);
  }
  m_allocate(bundle->quant);
  m_allocate(bundle->clims);
  m_allocate(bundle->clevels);
  m_allocate(bundle->ccensored);
}

}  // namespace kelvora
