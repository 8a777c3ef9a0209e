// Engine code on a helper thread of a parallel section. Such a thread never calls the host
// (Octave's and MATLAB's interfaces are not thread-safe): its memory comes from the C++ heap,
// and its errors and warnings travel back as values to the thread that runs the section,
// which raises them there.
#pragma once

#include <string>
#include <vector>

namespace kelvora {

// Thrown on a helper thread where the calling thread would end the call with an error.
struct WorkerFault {
  std::string message;
  bool internalFault = false;
};

bool OnWorkerThread();
// Marks the current thread as a helper thread for the rest of its life.
void BecomeWorkerThread();

// The warnings raised on this helper thread since the last call, in order.
std::vector<std::string> TakeWorkerWarnings();
void KeepWorkerWarning(const char* message);

// Number of threads a parallel section uses when `requested` are asked for: 0 means one per
// core; never more than `tasks` (at least 1).
unsigned ThreadsFor(unsigned requested, unsigned long tasks);

}  // namespace kelvora
