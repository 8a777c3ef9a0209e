// The coverage check of the 2AFC Weibull design (six levels of 50 trials, lambda free,
// 199 bootstrap runs per experiment): 100 experiments on one thread and on every core.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "coverage/coverage.h"
#include "host/embedded/embedded.h"

namespace kelvora::bench {
namespace {

const char kDesign[] =
    "#shape Weibull\n#n_intervals 2\n#gen_params 3 3 0.5 0.01\n#runs 199\n#random_seed 5\n"
    "#data\n1.5 25 25\n2 25 25\n2.5 25 25\n3 25 25\n3.5 25 25\n4.5 25 25\n";

void BM_Coverage(benchmark::State& state) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  jobs::JobInput job;
  job.prefs = kDesign;
  coverage::CoverageOptions options;
  options.experiments = 100;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    coverage::CoverageReport report;
    std::string error;
    if (!coverage::RunCoverage(job, options, &report, &error)) state.SkipWithError(error.c_str());
  }
  state.counters["experiments/s"] = benchmark::Counter(
      100.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Coverage)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kelvora::bench
