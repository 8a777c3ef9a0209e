/*
 * Each thread consults its own hook, and a thread with none set simply continues; a false answer
 * becomes an error that carries both run counts.
 */
#include "stats/progress.h"

#include "runtime/errors.h"

namespace kelvora {

thread_local ProgressHook gProgressHook = nullptr;

void ReportProgress(uint32_t runsDone, uint32_t runsTotal) {
  if (!ProgressSaysGoOn(runsDone, runsTotal)) RaiseInterrupted(runsDone, runsTotal);
}

bool ProgressSaysGoOn(uint32_t runsDone, uint32_t runsTotal) {
  return gProgressHook == nullptr || gProgressHook(runsDone, runsTotal);
}

void RaiseInterrupted(uint32_t runsDone, uint32_t runsTotal) {
  VekError("interrupted after %u of %u simulations", runsDone, runsTotal);
}

}  // namespace kelvora
