/*
 * Draws and erases one status line on standard error, with Show installed as the engine's progress
 * hook and gShown telling whether there is a line to erase; a run has to report 0 done first,
 * which starts its clock.
 */
#include "cli/progress.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

#include <unistd.h>

#include "stats/progress.h"

namespace kelvora::cli {

namespace {

using Clock = std::chrono::steady_clock;
thread_local Clock::time_point gStart;
thread_local Clock::time_point gLastShown;
thread_local bool gShown = false;

bool Show(uint32_t done, uint32_t total) {
  const Clock::time_point now = Clock::now();
  if (done == total) {  // the engine reports the time next: leave it a clean line
    ClearProgressLine();
    return true;
  }
  if (done == 0) {
    gStart = now;
    // Set one second back so that the first update passes the 100 ms limit below.
    gLastShown = now - std::chrono::seconds(1);
  }
  // At most ten updates a second.
  if (now - gLastShown < std::chrono::milliseconds(100)) return true;
  gLastShown = now;
  const double elapsed = std::chrono::duration<double>(now - gStart).count();
  const double rate = elapsed > 0 ? done / elapsed : 0;
  // With 200 of 1000 done in 4 s the rate is 50/s, and the 800 left take 16 s.
  const double left = rate > 0 ? (total - done) / rate : 0;
  std::fprintf(stderr, "\r\033[Ksimulations: %u/%u  %.0f/s  %.0f s left", done, total, rate,
               left);
  std::fflush(stderr);
  gShown = true;
  return true;
}

}  // namespace

void EnableProgress() {
  if (isatty(STDERR_FILENO)) kelvora::gProgressHook = Show;
}

void ClearProgressLine() {
  if (gShown) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    gShown = false;
  }
}

void EndProgress() {
  ClearProgressLine();
  kelvora::gProgressHook = nullptr;
}

}  // namespace kelvora::cli
