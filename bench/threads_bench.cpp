// Parallel refits: the 999-run and 9999-run self-test jobs at 1, 2, 4, 8 threads and one per
// core (0), through the embedded host. Built as a program of its own, without the counters
// that the other benchmarks link around the objective (they would be shared by the threads).
// Speed-up at N threads = time at 1 thread / time at N, from the medians of one run:
//   build/kelvora_threads_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "engine/entry.h"

namespace kelvora::bench {
namespace {

// range(0): runs; range(1): threads (0: one per core).
void BM_ParallelJob(benchmark::State& state) {
  const auto runs = static_cast<uint32_t>(state.range(0));
  const auto threads = state.range(1);
  Quiet();
  embedded::clearWorkspace();
  mxArray* data = DataArray(SelfTestBlocks());
  mxArray* prefs = embedded::makeString(JobPrefs(runs) + "#threads " + std::to_string(threads) +
                                        "\n");
  const std::vector<const mxArray*> inputs{data, prefs};
  for (auto _ : state) {
    embedded::CallResult r = embedded::call(mexFunction, inputs, 5);
    if (r.failed) state.SkipWithError(r.error.c_str());
    state.PauseTiming();
    embedded::clearWorkspace();
    state.ResumeTiming();
  }
  state.counters["threads"] =
      static_cast<double>(threads > 0 ? threads : std::thread::hardware_concurrency());
  mxDestroyArray(prefs);
  mxDestroyArray(data);
}
BENCHMARK(BM_ParallelJob)
    ->ArgsProduct({{999, 9999}, {1, 2, 4, 8, 0}})
    ->ArgNames({"runs", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kelvora::bench
