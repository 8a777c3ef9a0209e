/*
 * Runs numbered tasks on a pool of helper threads and gathers their warnings and the
 * lowest-numbered failure. Each helper prepares, claims chunks from a shared counter until none
 * are left to run, then finishes. Errors cross threads as WorkerFault values, and
 * RaiseParallelOutcome raises the result afterwards through the ordinary error functions.
 */
#include "runtime/parallel.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora {

namespace {

// Tasks are handed out a few at a time, in rising order.
constexpr unsigned long kChunk = 4;

}  // namespace

const char* const kNoHelperThread = "cannot start a helper thread (the system has no more)";

// The new thread works on its own copy of body, so a temporary function object may be passed;
// whatever body captures by reference must outlive the thread.
bool StartThread(std::vector<std::thread>& pool, const std::function<void(unsigned)>& body,
                 unsigned worker) {
  try {
    pool.emplace_back(body, worker);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

namespace {

}  // namespace

ParallelOutcome RunInParallel(unsigned threads, unsigned long count,
                              const std::function<void(unsigned)>& prepare,
                              const std::function<void(unsigned long, unsigned)>& task,
                              const std::function<void(unsigned)>& finish) {
  ParallelOutcome outcome;
  std::mutex lock;  // guards outcome
  std::atomic<unsigned long> next{0};
  // Tasks below the lowest failed one still run, so that the error raised is the one a single
  // thread would have met first.
  std::atomic<unsigned long> firstFailure{count};

  // Only a lower index replaces a stored failure: after task 9 and then task 5 fail, a failure of
  // task 7 is ignored.
  auto fail = [&](unsigned long index, WorkerFault fault) {
    std::lock_guard<std::mutex> guard(lock);
    if (!outcome.failed || index < outcome.failedTask) {
      outcome.failed = true;
      outcome.failedTask = index;
      outcome.fault = std::move(fault);
      firstFailure = index;
    }
  };
  auto keepWarnings = [&](unsigned long index) {
    std::vector<std::string> raised = TakeWorkerWarnings();
    if (raised.empty()) return;
    std::lock_guard<std::mutex> guard(lock);
    for (std::string& w : raised) outcome.warnings.emplace_back(index, std::move(w));
  };

  auto body = [&](unsigned worker) {
    BecomeWorkerThread();
    try {
      prepare(worker);
    } catch (WorkerFault& fault) {
      // Index 0 is the lowest possible, so no helper starts another task after this.
      fail(0, std::move(fault));
      return;
    }
    for (;;) {
      const unsigned long first = next.fetch_add(kChunk);
      // firstFailure starts at count, so this test also ends the loop when the tasks run out.
      if (first >= firstFailure) break;
      const unsigned long last = std::min(count, first + kChunk);
      for (unsigned long index = first; index < last && index < firstFailure; ++index) {
        try {
          task(index, worker);
        } catch (WorkerFault& fault) {
          keepWarnings(index);
          fail(index, std::move(fault));
          // This leaves only the chunk. The next claim lies above the failed index, so the test at
          // the top of the loop then ends it, and finish still runs.
          break;
        }
        keepWarnings(index);
      }
    }
    try {
      finish(worker);
    } catch (WorkerFault& fault) {
      // Index count ranks behind every task, so a task's own error takes precedence.
      fail(count, std::move(fault));
    }
    DestroyAllBlocks();
  };

  std::vector<std::thread> pool;
  pool.reserve(threads);
  // The threads that start share the tasks; without any the section fails as a task would.
  for (unsigned w = 0; w < threads && StartThread(pool, body, w); ++w) {
  }
  if (pool.empty()) fail(0, WorkerFault{kNoHelperThread, false});
  // The helpers use this function's locals by reference, so all must have ended before outcome is
  // read or returned.
  for (std::thread& t : pool) t.join();

  // Stable, so that warnings from one task keep the order in which they were raised.
  std::stable_sort(outcome.warnings.begin(), outcome.warnings.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return outcome;
}

void RaiseParallelOutcome(const ParallelOutcome& outcome) {
  // Warnings come first because RaiseError does not return. Those of the failed task are kept and
  // those of later tasks dropped, as a single thread would never have reached them.
  for (const auto& [index, message] : outcome.warnings)
    if (!outcome.failed || index <= outcome.failedTask) RaiseWarning(message.c_str());
  if (outcome.failed) RaiseError(outcome.fault.message.c_str(), outcome.fault.internalFault);
}

}  // namespace kelvora
