#include "coverage/coverage.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "coverage/design.h"
#include "coverage/experiment.h"
#include "coverage/tally.h"
#include "host/embedded/embedded.h"

namespace kelvora::coverage {

namespace {

void RunAll(const ExperimentPlan& plan, const CoverageOptions& options,
            std::vector<ExperimentResult>* results) {
  const uint32_t total = options.experiments;
  std::atomic<uint32_t> next{0};
  std::mutex progressLock;
  uint32_t done = 0;
  // Every experiment runs on a thread of the pool, whose engine messages go nowhere: they
  // would repeat for every experiment, and failures are reported with the results.
  auto worker = [&] {
    embedded::setConsoleSink(nullptr);
    embedded::setWarningSink(nullptr);
    for (uint32_t i; (i = next.fetch_add(1)) < total;) {
      (*results)[i] = RunExperiment(plan, i);
      std::lock_guard<std::mutex> lock(progressLock);
      ++done;
      if (options.progress) options.progress(done, total);
    }
  };
  const unsigned threads = std::clamp(options.threads, 1u, std::max(total, 1u));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; t++) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
}

}  // namespace

bool RunCoverage(const jobs::JobInput& job, const CoverageOptions& options,
                 CoverageReport* report, std::string* error) {
  *report = CoverageReport();
  JobDesign design;
  Truth truth;
  ExperimentPlan plan;
  {
    if (!ReadDesign(job, &design, error)) return false;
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
    if (design.runs == 0) {
      *error = "the coverage check needs a job with simulations (#runs)";
      return false;
    }
    if (!FindTruth(job, design, &truth, error)) return false;
    if (!MakePlan(job, design, truth, &plan, error)) return false;
  }
  std::vector<ExperimentResult> results(options.experiments);
  RunAll(plan, options, &results);
  report->experiments = options.experiments;
  report->seed = design.seed;
  std::copy(truth.params, truth.params + 4, report->truth);
  Tally(design, truth, results, report);
  return true;
}

}  // namespace kelvora::coverage
