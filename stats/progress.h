// An optional observer of the simulation loop, for hosts that show progress. It is called
// once before the first run and after every run; it must not touch engine state.
#pragma once

#include <cstdint>

namespace kelvora {

using ProgressHook = void (*)(uint32_t runsDone, uint32_t runsTotal);
extern ProgressHook gProgressHook;  // null: no progress reports

}  // namespace kelvora
