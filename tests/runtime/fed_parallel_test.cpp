// A parallel section fed by inputs made in order: every task gets the input a single thread
// would have made for it, whatever the helpers, the slots and the failures.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/fed_parallel.h"

namespace kelvora {
namespace {

// A stream whose every number depends on all before it, as a random generator's does.
struct Stream {
  uint64_t state = 20261223;
  uint64_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 11;
  }
};

// Set once by one thread, waited for by others.
class Event {
 public:
  void Set() {
    std::lock_guard<std::mutex> guard(lock_);
    set_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return set_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool set_ = false;
};

std::vector<uint64_t> StreamInOrder(unsigned long count) {
  Stream stream;
  std::vector<uint64_t> numbers(count);
  for (uint64_t& n : numbers) n = stream.Next();
  return numbers;
}

// The section of `count` tasks on `threads` helpers with `slots` slots: each input is the next
// number of the stream, each task writes the input it took into its own cell.
struct Fixture {
  Stream stream;
  std::vector<uint64_t> slot;
  std::vector<uint64_t> took;
  std::vector<unsigned long> madeFrom;  // the first input of every make call, in call order
  std::vector<unsigned long> progress;
  FedSection section;

  Fixture(unsigned threads, unsigned long count, unsigned long slots)
      : slot(slots), took(count, 0) {
    section.threads = threads;
    section.count = count;
    section.slots = slots;
    section.make = [this](unsigned long first, unsigned long last) {
      madeFrom.push_back(first);
      for (unsigned long i = first; i < last; ++i) slot[i % slot.size()] = stream.Next();
    };
    section.prepare = [](unsigned) {};
    section.take = [this](unsigned long i, unsigned) { took[i] = slot[i % slot.size()]; };
    section.task = [](unsigned long, unsigned) {};
    section.finish = [](unsigned) {};
    section.progress = [this](unsigned long done) {
      progress.push_back(done);
      return true;
    };
  }
};

TEST(RunFedInParallel, EveryTaskTakesTheInputMadeForItInOrder) {
  struct Case {
    unsigned threads;
    unsigned long count, slots;
  } cases[] = {{1, 50, 50}, {4, 1000, 1000}, {8, 5000, 3}, {8, 5000, 40}, {3, 7, 1}, {6, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("threads " + std::to_string(c.threads) + ", slots " + std::to_string(c.slots));
    Fixture f(c.threads, c.count, c.slots);
    const FedOutcome outcome = RunFedInParallel(f.section);
    EXPECT_FALSE(outcome.parallel.failed);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(f.took, StreamInOrder(c.count));
    for (size_t k = 1; k < f.madeFrom.size(); ++k) ASSERT_LT(f.madeFrom[k - 1], f.madeFrom[k]);
    // Progress rises and ends at every task.
    for (size_t k = 1; k < f.progress.size(); ++k) ASSERT_LT(f.progress[k - 1], f.progress[k]);
    if (c.count > 0) {
      EXPECT_EQ(f.progress.back(), c.count);
    }
    EXPECT_EQ(outcome.done, c.count);
  }
}

// The error raised is the lowest failing task's, every task below it ran, and the warnings of
// the tasks up to it come in task order.
TEST(RunFedInParallel, ErrorsAndWarningsAsOneThreadWouldMeetThem) {
  Fixture f(8, 3000, 64);
  std::vector<std::atomic<bool>> ran(3000);
  f.section.task = [&](unsigned long i, unsigned) {
    ran[i] = true;
    if (i % 100 == 7) RaiseWarning(("warned at " + std::to_string(i)).c_str());
    if (i == 1234 || i == 2000) VekError("failed at %lu", i);
  };
  const FedOutcome outcome = RunFedInParallel(f.section);
  ASSERT_TRUE(outcome.parallel.failed);
  EXPECT_EQ(outcome.parallel.failedTask, 1234u);
  EXPECT_EQ(outcome.parallel.fault.message, "failed at 1234");
  for (unsigned long i = 0; i < 1234; ++i) ASSERT_TRUE(ran[i]) << i;
  std::vector<unsigned long> warned;
  for (const auto& [index, message] : outcome.parallel.warnings) {
    EXPECT_EQ(message, "warned at " + std::to_string(index));
    warned.push_back(index);
  }
  ASSERT_GE(warned.size(), 13u);
  for (size_t k = 0; k < 13; ++k) EXPECT_EQ(warned[k], 100 * k + 7);
  for (size_t k = 1; k < f.progress.size(); ++k) EXPECT_LT(f.progress[k], 1234u + 1);
}

TEST(RunFedInParallel, AFailedInputEndsTheSectionAtIt) {
  Fixture f(4, 500, 500);
  auto make = f.section.make;
  unsigned long failedAt = 0;
  f.section.make = [&](unsigned long first, unsigned long last) {
    if (last > 300) {
      failedAt = first;
      VekError("cannot make %lu", first);
    }
    make(first, last);
  };
  const FedOutcome outcome = RunFedInParallel(f.section);
  ASSERT_TRUE(outcome.parallel.failed);
  EXPECT_EQ(outcome.parallel.failedTask, failedAt);
  EXPECT_EQ(outcome.parallel.fault.message, "cannot make " + std::to_string(failedAt));
  const std::vector<uint64_t> expected = StreamInOrder(500);
  for (unsigned long i = 0; i < failedAt; ++i) ASSERT_EQ(f.took[i], expected[i]) << i;
}

// When progress says stop, the helpers start no further task, and the count progress was
// given is the one handed back. Tasks from 10000 on (past the first report, due after 5000)
// wait until progress has been asked, so it is asked before they can all have run.
TEST(RunFedInParallel, ProgressThatSaysStopEndsTheSection) {
  const unsigned long count = 1000000;
  Fixture f(4, count, 256);
  std::atomic<unsigned long> started{0};
  Event asked;
  f.section.task = [&](unsigned long i, unsigned) {
    ++started;
    if (i >= 10000) asked.Wait();
  };
  f.section.progress = [&](unsigned long done) {
    f.progress.push_back(done);
    asked.Set();
    return false;
  };
  const FedOutcome outcome = RunFedInParallel(f.section);
  EXPECT_TRUE(outcome.stopped);
  ASSERT_EQ(f.progress.size(), 1u);
  EXPECT_EQ(outcome.done, f.progress[0]);
  EXPECT_LT(started.load(), count);
}

// Long tasks: with askEvery, progress is asked while none has ended. Every task waits until
// progress has been asked, which only the clock can bring about.
TEST(RunFedInParallel, ProgressIsAskedBetweenTheEndsOfLongTasks) {
  Fixture f(4, 8, 8);
  f.section.askEvery = std::chrono::milliseconds(1);
  Event asked;
  f.section.task = [&](unsigned long, unsigned) { asked.Wait(); };
  f.section.progress = [&](unsigned long done) {
    f.progress.push_back(done);
    asked.Set();
    return false;
  };
  const FedOutcome outcome = RunFedInParallel(f.section);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(f.progress, std::vector<unsigned long>{0});
  EXPECT_EQ(outcome.done, 0u);
}

}  // namespace
}  // namespace kelvora
