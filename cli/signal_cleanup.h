// Files that must not outlive the program when a signal ends it while they are written, and
// steps that a signal must not cut in two.
#pragma once

#include <csignal>
#include <string>

namespace kelvora::cli {

// While it lives, SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGXFSZ removes every file added to it
// and then ends the program as the signal would have. One lives at a time.
class RemoveOnSignal {
 public:
  RemoveOnSignal();
  ~RemoveOnSignal();
  RemoveOnSignal(const RemoveOnSignal&) = delete;
  RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

  // Add a file before creating it, so that no moment is left uncovered. At most 16 files.
  void Add(const std::string& path);

 private:
  struct sigaction saved_[5];
};

// While it lives, those signals wait: they arrive when it ends, after the steps in between
// (a few renames) have all been done or all been undone.
class HoldSignals {
 public:
  HoldSignals();
  ~HoldSignals();
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace kelvora::cli
