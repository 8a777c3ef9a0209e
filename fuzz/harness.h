// What every fuzz target shares: one complete engine call through the embedded host, the
// checks that turn a quiet misbehaviour into a finding, and the limits on the work an input
// may ask for.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/embedded/embedded.h"

namespace kelvora::fuzz {

// Largest values of the entries that set an amount of work. The engine accepts any whole
// number for them; a fuzzer that followed them would measure patience, not find faults.
struct WorkLimit {
  const char* key;
  double most;
};
inline constexpr WorkLimit kWorkLimits[] = {
    {"RUNS", 12}, {"MESH_RESOLUTION", 15}, {"MESH_ITERATIONS", 15}};

// False when some entry of the preference text could make the engine read one of the keys
// above with a finite value beyond its limit. Every "#KEY" is looked at, wherever it stands,
// so the entry the engine actually takes is among them.
bool WithinWorkLimits(const std::string& prefs);

// Silences the console and warning sinks (once per process).
void QuietHost();

// Runs mexFunction on the inputs with five outputs, in a workspace that holds only the
// sentinel variables, and aborts with a report on anything a bad input must never cause:
// host memory or arrays left behind, outputs or workspace changes from a failed call, an
// empty error message, the internal-fault banner, a leak report, a misuse of the host
// interface, or a host command other than the engine's own write-back forms.
void CallAndCheck(const std::vector<const mxArray*>& inputs, const std::string& what);

// Host commands evaluated on this thread since the last call of this function (recorded
// through the embedded host's command sink, which the first call sets).
std::vector<std::string> TakeEvaluatedCommands();

// True for a command of one of the forms the engine itself evaluates, with an assignable
// target.
bool IsEngineCommand(const std::string& command);

}  // namespace kelvora::fuzz
