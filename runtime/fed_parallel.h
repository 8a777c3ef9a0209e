// A parallel section whose tasks each need an input that must be made in order, one after the
// other (the simulated data sets drawn from one random stream): the helper threads make the
// inputs themselves, a few at a time, whenever the made ones run short, so that making them is
// nobody's whole job and no task waits on it for long.
#pragma once

#include <chrono>
#include <functional>

#include "runtime/parallel.h"

namespace kelvora {

struct FedSection {
  unsigned threads = 1;     // helper threads; the calling thread only waits and reports
  unsigned long count = 0;  // tasks 0 .. count-1
  // Inputs kept at once: input i lives in slot i % slots until task i has taken it.
  unsigned long slots = 1;
  // Makes the inputs first .. last-1 into their slots. Called on one helper at a time, in
  // order over the whole section, with a lock that orders it before the tasks that take them.
  std::function<void(unsigned long first, unsigned long last)> make;
  std::function<void(unsigned worker)> prepare;  // before a helper's first task
  // Copies input `index` out of its slot, which is then free for input index + slots.
  std::function<void(unsigned long index, unsigned worker)> take;
  std::function<void(unsigned long index, unsigned worker)> task;
  std::function<void(unsigned worker)> finish;  // after a helper's last task
  // On the calling thread as tasks end: the number of tasks from the first one on that have
  // all ended. Returning false starts no further task.
  std::function<bool(unsigned long done)> progress;
  // When not zero, progress is also asked this often while no task ends (long tasks).
  std::chrono::milliseconds askEvery{0};
};

struct FedOutcome {
  ParallelOutcome parallel;  // errors and warnings, as RunInParallel gives them
  bool stopped = false;      // progress returned false
  unsigned long done = 0;    // the count progress was last given
};

// Runs the section and returns once every helper has ended. As in RunInParallel, after an
// error only the tasks below the failed one are still started (and their inputs made).
FedOutcome RunFedInParallel(const FedSection& section);

}  // namespace kelvora
