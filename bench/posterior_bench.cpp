// The grid posterior of the 8-block self-test job (#posterior grid, no runs) on one thread and
// on every core, beside the 999-run bootstrap of the same job on one thread and on every core;
// the counters give the grid's nodes and the evaluations of the log posterior.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include "bench/bench_support.h"
#include "engine/entry.h"

namespace kelvora::bench {
namespace {

double Scalar(const char* name) {
  const mxArray* a = embedded::variable(name);
  return a != nullptr && mxGetNumberOfElements(a) > 0 ? mxGetPr(a)[0] : 0;
}

// range(0): 1 for the grid posterior without runs, 0 for the 999-run bootstrap; range(1):
// #threads.
void BM_Posterior(benchmark::State& state) {
  Quiet();
  embedded::clearWorkspace();
  mxArray* data = DataArray(SelfTestBlocks());
  const bool posterior = state.range(0) == 1;
  std::string text = JobPrefs(posterior ? 0 : 999);
  if (posterior)
    text += "\n#posterior grid\n#write_post_evaluations kvb_evaluations\n"
            "#write_post_grid kvb_grid";
  text += "\n#threads " + std::to_string(state.range(1));
  mxArray* prefs = embedded::makeString(text);
  const std::vector<const mxArray*> inputs{data, prefs};
  double evaluations = 0, nodes = 1;
  for (auto _ : state) {
    embedded::CallResult r = embedded::call(mexFunction, inputs, 5);
    state.PauseTiming();
    if (r.failed) state.SkipWithError(r.error.c_str());
    if (posterior) {
      evaluations = Scalar("kvb_evaluations");
      const mxArray* grid = embedded::variable("kvb_grid");
      nodes = 1;
      for (int p = 0; grid != nullptr && p < 4; p++) {
        const double points = mxGetPr(grid)[2 + 8 * p];
        if (points == points) nodes *= points;  // NaN for a fixed parameter
      }
    }
    embedded::clearWorkspace();
    state.ResumeTiming();
  }
  if (posterior) {
    state.counters["evaluations"] = evaluations;
    state.counters["nodes"] = nodes;
  }
  mxDestroyArray(data);
  mxDestroyArray(prefs);
}
const int kCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
BENCHMARK(BM_Posterior)
    ->ArgNames({"posterior", "threads"})
    ->Args({1, 1})
    ->Args({1, kCores})
    ->Args({0, 1})
    ->Args({0, kCores})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kelvora::bench
