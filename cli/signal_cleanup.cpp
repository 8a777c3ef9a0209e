#include "cli/signal_cleanup.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <iterator>

#include <pthread.h>
#include <unistd.h>

namespace kelvora::cli {

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};
constexpr int kMaxFiles = 16;

// The files to remove, for the signal handler: it may only call async-signal-safe functions,
// so the names live in fixed buffers, and a name counts only once it is complete.
char gFiles[kMaxFiles][PATH_MAX + 64];
volatile sig_atomic_t gFileCount = 0;

void RemoveFilesAndDie(int signal) {
  for (sig_atomic_t i = 0; i < gFileCount; ++i) unlink(gFiles[i]);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

sigset_t CleanupSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kCleanupSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

RemoveOnSignal::RemoveOnSignal() {
  gFileCount = 0;
  struct sigaction action {};
  action.sa_handler = RemoveFilesAndDie;
  action.sa_mask = CleanupSignals();  // one cleanup at a time
  for (size_t i = 0; i < std::size(kCleanupSignals); ++i)
    sigaction(kCleanupSignals[i], &action, &saved_[i]);
}

RemoveOnSignal::~RemoveOnSignal() {
  for (size_t i = 0; i < std::size(kCleanupSignals); ++i)
    sigaction(kCleanupSignals[i], &saved_[i], nullptr);
  gFileCount = 0;
}

void RemoveOnSignal::Add(const std::string& path) {
  // A longer name cannot be created either.
  if (gFileCount >= kMaxFiles || path.size() >= sizeof gFiles[0]) return;
  std::snprintf(gFiles[gFileCount], sizeof gFiles[0], "%s", path.c_str());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gFileCount = gFileCount + 1;
}

HoldSignals::HoldSignals() {
  const sigset_t set = CleanupSignals();
  pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

HoldSignals::~HoldSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace kelvora::cli
