// An optional observer of the simulation loop, for hosts that show progress or watch for an
// interrupt. It is called on the calling thread once before the first run and then as runs
// complete (after every run, or every few runs when refits run in parallel); it must not
// touch engine state. Returning false ends the call with an error.
#pragma once

#include <cstdint>

namespace kelvora {

using ProgressHook = bool (*)(uint32_t runsDone, uint32_t runsTotal);
extern thread_local constinit ProgressHook gProgressHook;  // null: no progress reports

// Reports progress to the hook, if any, and ends the call when the hook says stop.
void ReportProgress(uint32_t runsDone, uint32_t runsTotal);
// The same in two steps, for a caller that must first end what it runs: false when the hook
// says stop, and the error that then ends the call.
bool ProgressGoesOn(uint32_t runsDone, uint32_t runsTotal);
[[noreturn]] void RaiseInterrupted(uint32_t runsDone, uint32_t runsTotal);

}  // namespace kelvora
