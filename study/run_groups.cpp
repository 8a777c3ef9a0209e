#include "study/run_groups.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "host/embedded/embedded.h"
#include "study/group_messages.h"
#include "study/tidy.h"

namespace kelvora::study {

namespace {

unsigned Workers(unsigned requested, size_t count) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<size_t>(requested == 0 ? cores : requested, count));
}

void RunGroup(GroupResult* group) {
  group->outcome = jobs::RunJob(group->job);
  // The per-run outputs repeat the runs of the bundles the tables are made from (sim,
  // simstats) or serve no table (ldot): kept for every group of a study, and carried by
  // every share of one, they would double what it holds.
  std::erase_if(group->outcome.results, [](const jobs::NamedArray& a) {
    return a.name == jobs::kOutputNames[2] || a.name == jobs::kOutputNames[3] ||
           a.name == jobs::kOutputNames[4];
  });
  group->ok = group->outcome.ok;
  group->error = group->outcome.error;
  if (!group->ok) {
    // The engine names the step that failed; the blocks usually say what the user can do.
    const std::string reason = UnfittableBlocks(group->blocks);
    if (!reason.empty()) group->error = reason;
  }
}

}  // namespace

void ParallelFor(size_t count, unsigned parallel, const std::function<void(size_t)>& body,
                 const std::function<bool()>& keepGoing, std::atomic<bool>* stop) {
  const unsigned workers = Workers(parallel, count);
  if (workers <= 1) {
    for (size_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex lock;
  std::condition_variable finished;
  unsigned running = workers;
  std::vector<std::thread> threads;
  auto worker = [&] {
    embedded::setConsoleSink(nullptr);
    embedded::setWarningSink(nullptr);
    try {
      for (size_t i; (i = next++) < count;) body(i);
    } catch (...) {
      std::lock_guard<std::mutex> guard(lock);
      if (!failure) failure = std::current_exception();
      next = count;
    }
    std::lock_guard<std::mutex> guard(lock);
    if (--running == 0) finished.notify_one();
  };
  for (unsigned w = 0; w < workers; ++w) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error&) {
      // Fewer workers give the same results; none at all is a lack of memory for stacks.
      std::lock_guard<std::mutex> guard(lock);
      running -= workers - w;
      if (threads.empty()) throw std::bad_alloc();
      break;
    }
  }
  {
    std::unique_lock<std::mutex> guard(lock);
    while (!finished.wait_for(guard, std::chrono::milliseconds(50), [&] { return running == 0; }))
      if (keepGoing && !*stop) {
        guard.unlock();
        if (!keepGoing()) *stop = true;
        guard.lock();
      }
  }
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

jobs::JobInput GroupJob(const std::string& prefs, const std::vector<Block>& blocks, int32_t seed) {
  jobs::JobInput job;
  job.prefs = "#threads 1\n" + prefs + "\n#matrix_format XRW\n#random_seed " +
              std::to_string(seed) + "\n" + TidyWriteKeys();
  job.rows = blocks.size();
  job.data.resize(3 * blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    job.data[i] = blocks[i].x;
    job.data[i + job.rows] = blocks[i].correct;
    job.data[i + 2 * job.rows] = blocks[i].trials - blocks[i].correct;
  }
  return job;
}

void RunGroups(std::vector<GroupResult>* groups, unsigned parallel,
               const std::function<bool()>& keepGoing) {
  std::atomic<bool> stop{false};
  for (GroupResult& group : *groups) {
    // The calling thread asks keepGoing itself when the group runs on it.
    group.job.progress = [&stop, &keepGoing, caller = std::this_thread::get_id()](uint32_t,
                                                                                uint32_t) {
      if (!stop && keepGoing && std::this_thread::get_id() == caller && !keepGoing())
        stop = true;
      return !stop;
    };
  }
  ParallelFor(groups->size(), parallel, [&](size_t g) { RunGroup(&(*groups)[g]); }, keepGoing,
              &stop);
  // The callbacks refer to this call's state: the jobs handed back hold none.
  for (GroupResult& group : *groups) group.job.progress = nullptr;
}

}  // namespace kelvora::study
