// The whole bootstrap job through the embedded host, as MATLAB would call it: the self-test
// data with 999 runs, then the scaling in runs (100, 1000, 10000) and in blocks (8, 64 and
// 512 blocks of the same psychometric function).
//
// Counter: the host allocations (mxCalloc, through the engine's block registry) per job; the
// same figure for every number of runs means that nothing is allocated per simulation.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "engine/entry.h"

namespace kelvora::bench {
namespace {

// range(0): runs; range(1): blocks, 0 for the self-test data itself.
void BM_Job(benchmark::State& state) {
  const auto runs = static_cast<uint32_t>(state.range(0));
  const Blocks blocks = state.range(1) == 0 ? SelfTestBlocks()
                                            : SampledBlocks(static_cast<uint16_t>(state.range(1)));
  state.SetLabel(state.range(1) == 0 ? "self-test data" : "sampled");
  Quiet();
  embedded::clearWorkspace();
  mxArray* data = DataArray(blocks);
  mxArray* prefs = embedded::makeString(JobPrefs(runs));
  const std::vector<const mxArray*> inputs{data, prefs};

  const size_t allocationsBefore = embedded::hostAllocations();
  for (auto _ : state) {
    {
      embedded::CallResult r = embedded::call(mexFunction, inputs, 5);
      state.PauseTiming();
      if (r.failed) state.SkipWithError(r.error.c_str());
    }  // the outputs are destroyed with the result, untimed
    embedded::clearWorkspace();
    state.ResumeTiming();
  }
  const double allocations =
      static_cast<double>(embedded::hostAllocations() - allocationsBefore) /
      static_cast<double>(state.iterations());
  mxDestroyArray(data);
  mxDestroyArray(prefs);
  state.counters["allocs"] = allocations;
}

}  // namespace
}  // namespace kelvora::bench

BENCHMARK(kelvora::bench::BM_Job)
    ->ArgNames({"runs", "blocks"})
    ->Args({999, 0})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({999, 8})
    ->Args({999, 64})
    ->Args({999, 512})
    ->Unit(benchmark::kMillisecond);
