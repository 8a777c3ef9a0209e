// The whole bootstrap job through the embedded host, as MATLAB would call it: the self-test
// data with 999 runs, then the scaling in runs (100, 1000, 10000) and in blocks (8, 64 and
// 512 blocks of the same psychometric function).
//
// Counters: evaluations of the objective and registry allocations per job (counted at the
// link, see evaluation_counter.cpp), and, from one more job run with the objective and the
// shape functions timed, the share of the job's time spent inside the objective (its shape
// calls and priors included), the share inside the objective and all shape calls, and the
// mean time of one evaluation.
#include <benchmark/benchmark.h>

#include <chrono>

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

  using Clock = std::chrono::steady_clock;
  double seconds = 0;
  const uint64_t before = Evaluations();
  const uint64_t allocationsBefore = Allocations();
  for (auto _ : state) {
    {
      const auto t0 = Clock::now();
      embedded::CallResult r = embedded::call(mexFunction, inputs, 5);
      seconds += std::chrono::duration<double>(Clock::now() - t0).count();
      state.PauseTiming();
      if (r.failed) state.SkipWithError(r.error.c_str());
    }
    embedded::clearWorkspace();
    state.ResumeTiming();
  }
  const double evaluations =
      static_cast<double>(Evaluations() - before) / static_cast<double>(state.iterations());
  const double allocations = static_cast<double>(Allocations() - allocationsBefore) /
                             static_cast<double>(state.iterations());
  const double perJob = seconds / static_cast<double>(state.iterations());

  // One more job with the objective and the shapes timed; the cost of timing itself is
  // taken out of the accounts and of the job.
  const TimingOverhead overhead = MeasureTimingOverhead();
  const TimeAccount objective0 = ObjectiveTime(), shapes0 = ShapeTime();
  TimeEvaluations(true);
  const uint64_t t0 = Ticks();
  embedded::call(mexFunction, inputs, 5);
  const double elapsed = static_cast<double>(Ticks() - t0);
  TimeEvaluations(false);
  const TimeAccount objective1 = ObjectiveTime(), shapes1 = ShapeTime();
  auto net = [&](const TimeAccount& a, const TimeAccount& b) {
    return static_cast<double>(b.ticks - a.ticks) -
           static_cast<double>(b.calls - a.calls) * overhead.inside;
  };
  const double calls = static_cast<double>(objective1.calls - objective0.calls) +
                       static_cast<double>(shapes1.calls - shapes0.calls);
  const double total = elapsed - calls * (overhead.inside + overhead.outside);
  const double share = net(objective0, objective1) / total;
  const double shapeShare = net(shapes0, shapes1) / total;
  embedded::clearWorkspace();
  mxDestroyArray(data);
  mxDestroyArray(prefs);

  state.counters["evals"] = evaluations;
  state.counters["allocs"] = allocations;
  state.counters["objective_share"] = share;
  state.counters["with_shapes"] = share + shapeShare;
  state.counters["per_eval"] = share * perJob / evaluations;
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
