// Adaptive procedures: this release has none, and asking for one is an error. Their outputs
// exist (empty) so that their write keys are accepted.
#include "records/adaptive.h"

#include "runtime/errors.h"

namespace kelvora {

namespace {

[[noreturn]] void NotImplemented() {
  VekError("Adaptive procedures not implemented in this release");
}

}  // namespace

void CSetUpAdaptiveProcedure(const char* method, uint16_t, const double* params,
                             const double* limits) {
  if (method != nullptr || params != nullptr || limits != nullptr) NotImplemented();
}

}  // namespace kelvora
