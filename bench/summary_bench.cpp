// The readable summary's cost beside the job it summarises: the 2AFC example (self-test data,
// Weibull) run plain with jobs::RunJob, and run with the summary (the job read twice by the
// engine's option reader to add its write keys, the run, the text), for 0 and 999 runs.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "jobs/run_job.h"
#include "jobs/summary.h"

namespace kelvora::bench {
namespace {

jobs::JobInput Input(uint32_t runs) {
  const Blocks blocks = SelfTestBlocks();
  jobs::JobInput input;
  input.rows = blocks.x.size();
  for (const std::vector<double>* column : {&blocks.x, &blocks.right, &blocks.wrong})
    input.data.insert(input.data.end(), column->begin(), column->end());
  input.prefs = "#shape Weibull\n#n_intervals 2\n#verbose false\n#random_seed 20261223\n#runs " +
                std::to_string(runs);
  return input;
}

// range(0): runs; range(1): 1 with the summary, 0 without.
void BM_Summary(benchmark::State& state) {
  Quiet();
  const jobs::JobInput job = Input(static_cast<uint32_t>(state.range(0)));
  const bool summary = state.range(1) != 0;
  state.SetLabel(summary ? "with summary" : "plain job");
  size_t length = 0;
  for (auto _ : state) {
    jobs::JobInput input = job;
    if (summary) {
      const jobs::SummaryRequest request = jobs::AddSummaryKeys(&input);
      const jobs::JobOutcome outcome = jobs::RunJob(input);
      length = jobs::SummaryText(outcome, request).size();
    } else {
      const jobs::JobOutcome outcome = jobs::RunJob(input);
      length = outcome.results.size();
    }
    benchmark::DoNotOptimize(length);
  }
}
BENCHMARK(BM_Summary)
    ->ArgsProduct({{0, 999}, {0, 1}})
    ->ArgNames({"runs", "summary"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvora::bench
