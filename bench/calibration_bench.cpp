// The double bootstrap: the 999-run job of the self-test data with #calibrate 199 (199 inner
// data sets refitted for each of the 999 simulations) on one thread and on every core,
// against the same job without it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include "bench/bench_support.h"
#include "engine/entry.h"

namespace kelvora::bench {
namespace {

// range(0): inner runs, 0 for none; range(1): #threads.
void BM_Calibrate(benchmark::State& state) {
  Quiet();
  embedded::clearWorkspace();
  mxArray* data = DataArray(SelfTestBlocks());
  std::string text = JobPrefs(999);
  if (state.range(0) > 0) text += "\n#calibrate " + std::to_string(state.range(0));
  text += "\n#threads " + std::to_string(state.range(1));
  mxArray* prefs = embedded::makeString(text);
  const std::vector<const mxArray*> inputs{data, prefs};
  for (auto _ : state) {
    embedded::CallResult r = embedded::call(mexFunction, inputs, 5);
    state.PauseTiming();
    if (r.failed) state.SkipWithError(r.error.c_str());
    embedded::clearWorkspace();
    state.ResumeTiming();
  }
  mxDestroyArray(data);
  mxDestroyArray(prefs);
}
const int kCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
BENCHMARK(BM_Calibrate)
    ->ArgNames({"inner", "threads"})
    ->Args({0, 1})
    ->Args({199, 1})
    ->Args({199, kCores})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kelvora::bench
