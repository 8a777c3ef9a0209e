// The double bootstrap: the 999-run job of the self-test data with #calibrate 199 (199 inner
// data sets refitted for each of the 999 simulations), against the same job without it.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "engine/entry.h"

namespace kelvora::bench {
namespace {

// range(0): inner runs, 0 for none.
void BM_Calibrate(benchmark::State& state) {
  Quiet();
  embedded::clearWorkspace();
  mxArray* data = DataArray(SelfTestBlocks());
  std::string text = JobPrefs(999);
  if (state.range(0) > 0) text += "\n#calibrate " + std::to_string(state.range(0));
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
BENCHMARK(BM_Calibrate)->ArgName("inner")->Arg(0)->Arg(199)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kelvora::bench
