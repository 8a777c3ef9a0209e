// A parallel section: tasks 0 .. count-1 spread over helper threads that never call the host.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/worker.h"

namespace kelvora {

struct ParallelOutcome {
  bool failed = false;
  unsigned long failedTask = 0;  // the lowest task that raised an error
  WorkerFault fault;
  // Warnings raised by the tasks, by task number and then in the order raised.
  std::vector<std::pair<unsigned long, std::string>> warnings;
};

// Runs task(index, worker) for every index on `threads` helper threads (worker = 0 ..
// threads-1), each running prepare(worker) before its first task and finish(worker) after its
// last. After an error only the tasks below the failed one are still started. Returns once every thread has ended.
ParallelOutcome RunInParallel(unsigned threads, unsigned long count,
                              const std::function<void(unsigned)>& prepare,
                              const std::function<void(unsigned long, unsigned)>& task,
                              const std::function<void(unsigned)>& finish);

// Starts body(worker) on a thread added to `pool`; false when the system cannot start one.
bool StartThread(std::vector<std::thread>& pool, const std::function<void(unsigned)>& body,
                 unsigned worker);
// The error of a parallel section that could start no thread at all.
extern const char* const kNoHelperThread;

// On the calling thread after a parallel section: replays the warnings of the tasks before
// the failed one (all of them when none failed), then raises the failed task's error there.
void RaiseParallelOutcome(const ParallelOutcome& outcome);

}  // namespace kelvora
