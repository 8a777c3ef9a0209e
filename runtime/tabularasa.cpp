// The per-call reset of the runtime's module state.
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora {

void TabulaRasa() {
  gBugRef = 0;
  // The previous call's tables and blocks went back to the host when that call returned,
  // whether it ended normally or by error, so they are forgotten rather than walked.
  gBlocksInited = false;
  gBlock = nullptr;
  gNumberOfElements = nullptr;
  gElementSize = nullptr;
  VEKERROR_TRAP_PROC = nullptr;
}

}  // namespace kelvora
