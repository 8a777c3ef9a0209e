#include "coverage/coverage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <new>
#include <mutex>
#include <system_error>
#include <thread>

#include "coverage/design.h"
#include "coverage/experiment.h"
#include "coverage/setup.h"
#include "coverage/tally.h"
#include "host/embedded/embedded.h"

namespace kelvora::coverage {

namespace {

// Results wait here until every earlier experiment has been counted; a worker starts no
// experiment more than this many (per thread) ahead of the oldest one not yet counted, so
// that memory stays bounded however slow one experiment is.
constexpr uint32_t kAheadPerThread = 16;

// Runs experiments [first, first + count) on `threads` threads of a pool and counts them in
// their order, as they finish. Meanwhile the calling thread asks keepGoing() about every 50 ms; once it says
// no, no further experiment starts, the running ones end at their engine's next progress
// report, and the result is false.
bool RunAll(const ExperimentPlan& plan, const CoverageOptions& options, unsigned threads,
            uint32_t first, uint32_t total, Tallies* tallies) {
  const uint32_t ahead = kAheadPerThread * threads;
  std::mutex lock;
  std::condition_variable changed;
  uint32_t next = 0;     // the next experiment to start
  uint32_t counted = 0;  // experiments counted so far: all those below this index
  unsigned running = threads;
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::map<uint32_t, ExperimentResult> waiting;
  // Every experiment runs on a thread of the pool, whose engine messages go nowhere: they
  // would repeat for every experiment, and failures are reported with the results.
  auto worker = [&] {
    embedded::setConsoleSink(nullptr);
    embedded::setWarningSink(nullptr);
    std::unique_lock<std::mutex> guard(lock);
    try {
      for (;;) {
        changed.wait(guard, [&] { return stop || next >= total || next < counted + ahead; });
        if (stop || next >= total) break;
        const uint32_t i = next++;
        guard.unlock();
        ExperimentResult result = RunExperiment(plan, first + i, &stop);
        guard.lock();
        waiting.emplace(i, std::move(result));
        for (auto first = waiting.begin(); first != waiting.end() && first->first == counted;
             first = waiting.erase(first)) {
          tallies->Add(first->second);
          ++counted;
          if (options.progress) options.progress(counted, total);
        }
        changed.notify_all();
      }
    } catch (...) {
      if (!guard.owns_lock()) guard.lock();
      if (!failure) failure = std::current_exception();
      stop = true;
    }
    --running;
    changed.notify_all();
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; t++) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      // Fewer threads give the same figures; none at all is a lack of memory for stacks.
      std::lock_guard<std::mutex> guard(lock);
      running -= threads - t;
      if (pool.empty()) throw std::bad_alloc();
      break;
    }
  }
  {
    std::unique_lock<std::mutex> guard(lock);
    while (!changed.wait_for(guard, std::chrono::milliseconds(50), [&] { return running == 0; }))
      if (options.keepGoing && !stop) {
        guard.unlock();
        const bool goOn = options.keepGoing();
        guard.lock();
        if (!goOn) stop = true;
        changed.notify_all();
      }
  }
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  return counted == total;
}

}  // namespace

bool PrepareCheck(const jobs::JobInput& job, CheckSetup* setup, std::string* error) {
  if (!ReadDesign(job, &setup->design, error)) return false;
  const JobDesign& design = setup->design;
  if (design.genValuesGiven) {
    *error = "the coverage check needs the truth as a psychometric function (#gen_params), "
             "not as #gen_values";
    return false;
  }
  if (design.genShapeDiffers) {
    *error = "the coverage check needs the truth in the fitting shape (#gen_shape differs "
             "from #shape)";
    return false;
  }
  if (!design.computeParams) {
    *error = "the coverage check needs a job that fits parameters (#compute_params is false)";
    return false;
  }
  if (design.runs == 0 && !design.posterior && !design.profile) {
    // Without runs, a job's posterior or profile limits are still kinds to check.
    *error = "the coverage check needs a job with simulations (#runs)";
    return false;
  }
  return FindTruth(job, design, &setup->truth, error) &&
         MakePlan(job, design, setup->truth, &setup->plan, error);
}

bool RunExperiments(const CheckSetup& setup, const CoverageOptions& options, uint32_t first,
                    uint32_t count, Tallies* tallies, std::string* error) {
  const unsigned threads = std::clamp(options.threads, 1u, std::max(count, 1u));
  if (!RunAll(setup.plan, options, threads, first, count, tallies)) {
    *error = "the coverage check was stopped";
    return false;
  }
  return true;
}

bool RunCoverage(const jobs::JobInput& job, const CoverageOptions& options,
                 CoverageReport* report, std::string* error) {
  *report = CoverageReport();
  CheckSetup setup;
  if (!PrepareCheck(job, &setup, error)) return false;
  Tallies tallies(setup.design, setup.truth);
  if (!RunExperiments(setup, options, 0, options.experiments, &tallies, error)) return false;
  report->experiments = options.experiments;
  report->seed = setup.design.seed;
  std::copy(setup.truth.params, setup.truth.params + 4, report->truth);
  tallies.Report(report);
  return true;
}

}  // namespace kelvora::coverage
