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

// Asks the hook, if any, whether to go on, without ending the call: for work that must end
// in order first (the inner runs of a double bootstrap, refits on helper threads). True on
// threads without a hook.
bool ProgressSaysGoOn(uint32_t runsDone, uint32_t runsTotal);

// Ends the call as an interrupt after `runsDone` of `runsTotal` simulations.
[[noreturn]] void RaiseInterrupted(uint32_t runsDone, uint32_t runsTotal);

}  // namespace kelvora
