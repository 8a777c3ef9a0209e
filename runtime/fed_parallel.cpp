#include "runtime/fed_parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/registry.h"

namespace kelvora {

namespace {

// Inputs made at a time, and how many made ones a helper keeps ahead of the claimed tasks
// (per helper), so that the others rarely find none.
constexpr unsigned long kMadeAtOnce = 16;
constexpr unsigned long kAheadPerHelper = 2 * kMadeAtOnce;
// Progress is reported about this many times over the section.
constexpr unsigned long kProgressReports = 200;

class Section {
 public:
  explicit Section(const FedSection& s)
      : s_(s),
        slotTaken_(std::make_unique<std::atomic<unsigned long>[]>(std::max(1ul, s.slots))),
        ended_(std::make_unique<std::atomic<bool>[]>(std::max(1ul, s.count))),
        firstFailure_(s.count),
        step_(std::max(1ul, s.count / kProgressReports)) {}

  FedOutcome Run() {
    std::vector<std::thread> pool;
    pool.reserve(s_.threads);
    {
      // The helpers that start share the tasks; without any the section fails as a task would.
      std::lock_guard<std::mutex> guard(doneLock_);
      const std::function<void(unsigned)> helper = [this](unsigned w) { Helper(w); };
      for (unsigned w = 0; w < s_.threads && StartThread(pool, helper, w); ++w) ++running_;
    }
    if (pool.empty()) Fail(0, WorkerFault{kNoHelperThread, false});
    ReportUntilDone();
    for (std::thread& t : pool) t.join();
    std::stable_sort(outcome_.parallel.warnings.begin(), outcome_.parallel.warnings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return std::move(outcome_);
  }

 private:
  void Helper(unsigned worker) {
    BecomeWorkerThread();
    bool prepared = true;
    try {
      s_.prepare(worker);
    } catch (WorkerFault& fault) {
      Fail(0, std::move(fault));
      prepared = false;
    }
    while (prepared && !stop_) {
      const unsigned long index = next_.fetch_add(1);
      if (index >= firstFailure_ || !WaitForInput(index)) break;
      s_.take(index, worker);
      slotTaken_[index % s_.slots].store(index + 1, std::memory_order_release);
      if (slotsFull_.exchange(false)) WakeWaiters();
      if (made_.load() < next_.load() + kAheadPerHelper * s_.threads && makeLock_.try_lock()) {
        MakeSome();
        makeLock_.unlock();
      }
      try {
        s_.task(index, worker);
        KeepWarnings(index);
      } catch (WorkerFault& fault) {
        KeepWarnings(index);
        Fail(index, std::move(fault));
      }
      Ended(index);
    }
    if (prepared) {
      try {
        s_.finish(worker);
      } catch (WorkerFault& fault) {
        Fail(s_.count, std::move(fault));
      }
    }
    DestroyAllBlocks();
    std::lock_guard<std::mutex> guard(doneLock_);
    --running_;
    doneChanged_.notify_one();
  }

  // True once input `index` is made, false when its task is no longer to run. A helper that
  // finds it missing makes the next inputs itself unless another helper is making them.
  bool WaitForInput(unsigned long index) {
    while (made_.load(std::memory_order_acquire) <= index) {
      if (index >= firstFailure_ || stop_) return false;
      if (makeLock_.try_lock()) {
        MakeSome();
        makeLock_.unlock();
        continue;
      }
      std::unique_lock<std::mutex> guard(madeLock_);
      // Made inputs, freed slots and failures wake the waiters; the time limit is a backstop.
      madeMore_.wait_for(guard, std::chrono::microseconds(200), [&] {
        return made_.load(std::memory_order_acquire) > index || index >= firstFailure_ || stop_;
      });
    }
    return true;
  }

  // With makeLock_ held: makes the next inputs whose slots are free, a few at most.
  void MakeSome() {
    const unsigned long first = made_.load(std::memory_order_relaxed);
    const unsigned long end = std::min({s_.count, firstFailure_.load(), first + kMadeAtOnce});
    unsigned long last = first;
    while (last < end && (last < s_.slots ||
                          slotTaken_[last % s_.slots].load(std::memory_order_acquire) ==
                              last - s_.slots + 1))
      ++last;
    if (last < end) slotsFull_ = true;
    if (last == first) return;
    try {
      s_.make(first, last);
      KeepWarnings(first);
    } catch (WorkerFault& fault) {
      KeepWarnings(first);
      Fail(first, std::move(fault));
      return;
    }
    made_.store(last, std::memory_order_release);
    WakeWaiters();
  }

  void WakeWaiters() {
    { std::lock_guard<std::mutex> guard(madeLock_); }
    madeMore_.notify_all();
  }

  void Ended(unsigned long index) {
    ended_[index].store(true, std::memory_order_release);
    if ((endedCount_.fetch_add(1) + 1) % step_ != 0) return;
    { std::lock_guard<std::mutex> guard(doneLock_); }
    doneChanged_.notify_one();
  }

  // On the calling thread: reports the tasks ended from the first on, about every step_ ends,
  // until every helper has ended.
  void ReportUntilDone() {
    unsigned long seen = 0, frontier = 0;
    std::unique_lock<std::mutex> guard(doneLock_);
    auto due = [&] { return running_ == 0 || endedCount_.load() >= seen + step_; };
    for (;;) {
      bool asked = false;  // by the clock, with no new ends to report
      if (s_.askEvery.count() > 0)
        asked = !doneChanged_.wait_for(guard, s_.askEvery, due);
      else
        doneChanged_.wait(guard, due);
      seen = endedCount_.load();
      const bool last = running_ == 0;
      guard.unlock();
      while (frontier < s_.count && ended_[frontier].load(std::memory_order_acquire)) ++frontier;
      if (s_.progress && !outcome_.stopped && (frontier > outcome_.done || asked) &&
          firstFailure_.load() == s_.count) {
        outcome_.done = frontier;
        if (!s_.progress(frontier)) {
          outcome_.stopped = true;
          stop_ = true;
        }
      }
      guard.lock();
      if (last) return;
    }
  }

  void KeepWarnings(unsigned long index) {
    std::vector<std::string> raised = TakeWorkerWarnings();
    if (raised.empty()) return;
    std::lock_guard<std::mutex> guard(outcomeLock_);
    for (std::string& w : raised) outcome_.parallel.warnings.emplace_back(index, std::move(w));
  }

  void Fail(unsigned long index, WorkerFault fault) {
    {
      std::lock_guard<std::mutex> guard(outcomeLock_);
      ParallelOutcome& o = outcome_.parallel;
      if (o.failed && index >= o.failedTask) return;
      o.failed = true;
      o.failedTask = index;
      o.fault = std::move(fault);
      firstFailure_ = std::min(firstFailure_.load(), index);
    }
    WakeWaiters();
  }

  const FedSection& s_;
  FedOutcome outcome_;
  std::mutex outcomeLock_;  // guards outcome_.parallel

  std::mutex makeLock_;  // held by the helper that makes inputs
  std::atomic<unsigned long> made_{0};
  std::unique_ptr<std::atomic<unsigned long>[]> slotTaken_;  // per slot: last input taken + 1
  std::atomic<bool> slotsFull_{false};  // a make stopped at a slot not yet taken
  std::mutex madeLock_;
  std::condition_variable madeMore_;  // inputs made, a slot freed or a task failed

  std::atomic<unsigned long> next_{0};
  std::atomic<bool> stop_{false};
  std::unique_ptr<std::atomic<bool>[]> ended_;
  std::atomic<unsigned long> firstFailure_;
  std::atomic<unsigned long> endedCount_{0};
  const unsigned long step_;
  std::mutex doneLock_;
  std::condition_variable doneChanged_;
  unsigned running_ = 0;  // helpers still running, guarded by doneLock_
};

}  // namespace

FedOutcome RunFedInParallel(const FedSection& section) { return Section(section).Run(); }

}  // namespace kelvora
