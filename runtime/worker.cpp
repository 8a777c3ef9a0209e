/*
 * Keeps a helper mark and a warning list per thread, so warnings must be taken on the thread that
 * kept them, and sizes parallel sections.
 */
#include "runtime/worker.h"

#include <thread>
#include <utility>

namespace kelvora {

namespace {

thread_local bool gOnWorkerThread = false;
thread_local std::vector<std::string> gWorkerWarnings;

}  // namespace

bool OnWorkerThread() { return gOnWorkerThread; }

void BecomeWorkerThread() { gOnWorkerThread = true; }

std::vector<std::string> TakeWorkerWarnings() { return std::exchange(gWorkerWarnings, {}); }

void KeepWorkerWarning(const char* message) { gWorkerWarnings.emplace_back(message); }

unsigned ThreadsFor(unsigned requested, unsigned long tasks) {
  unsigned n = requested;
  if (n == 0) n = std::thread::hardware_concurrency();
  if (n == 0) n = 1;
  // With 8 cores, 3 tasks get 3 threads; no tasks still give 1.
  if (tasks < n) n = tasks > 0 ? static_cast<unsigned>(tasks) : 1;
  return n;
}

}  // namespace kelvora
