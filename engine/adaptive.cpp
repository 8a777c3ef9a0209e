// Hooks for adaptive procedures. This release has none: asking for one is an error, and the
// hooks that only an adaptive procedure would reach raise the same error.
#include "engine/adaptive.h"

#include "runtime/errors.h"

namespace kelvora {

thread_local AdaptiveProc gAdaptPtr = nullptr;
thread_local matrix* gAdaptiveOutput = nullptr;
thread_local matrix* gAdaptiveTarget = nullptr;

namespace {

[[noreturn]] void NotImplemented() {
  VekError("Adaptive procedures not implemented in this release");
}

}  // namespace

void CSetUpAdaptiveProcedure(const char* method, uint16_t, const double* params,
                             const double* limits) {
  if (method != nullptr || params != nullptr || limits != nullptr) NotImplemented();
  gAdaptPtr = nullptr;
}

void NoAdaptive() { NotImplemented(); }
void CAdaptiveCleanup() { NotImplemented(); }
int16_t CAdaptiveFitCore(const double*, double*, bool*) { NotImplemented(); }
void CDoAdaptive() { NotImplemented(); }
void CReportAdaptiveProcedure() { NotImplemented(); }
void CSetAdaptiveGeneratingFunction() { NotImplemented(); }
void CSetUpAdaptiveOutput() { NotImplemented(); }

}  // namespace kelvora
