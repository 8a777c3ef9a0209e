// One evaluation of the objective, for each shape, on 8 and on 512 blocks; the counter
// per_block is the time of one evaluation divided by the number of blocks.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bench_support.h"
#include "fit/fitdriver.h"
#include "fit/objective.h"
#include "matrix/matrix.h"
#include "runtime/registry.h"

namespace kelvora::bench {
namespace {

const char* const kShapes[] = {"cumulative Gaussian", "Gumbel", "linear", "logistic", "Weibull"};

void BM_Objective(benchmark::State& state) {
  const char* shape = kShapes[state.range(0)];
  const auto blocks = static_cast<uint16_t>(state.range(1));
  state.SetLabel(shape);
  Quiet();
  const std::string prefs =
      std::string("#shape ") + shape + "\n#n_intervals 2\n#verbose false\n#runs 0\n";
  uint16_t points = 0;
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    m_init();
    Records records = ReadRecords(prefs, SampledBlocks(blocks));
    // At the fitted parameters (at the guess if the fit fails), on the data as a fit sees it.
    double p[4];
    FitPsychometricFunction(records.data, records.model, p, {});
    for (int i = 0; i < 4; i++)
      if (std::isnan(p[i])) p[i] = records.model->params[i].value;
    DataSet collated{};
    CollateData(&collated, records.data, nullptr);
    FitContext context{&collated, records.model, false};
    points = collated.nPoints;
    for (auto _ : state) benchmark::DoNotOptimize(NegLogPosterior(context, p));
    DisposeDataSet(&collated);
    Release(records);
  });
  if (r.failed) {
    state.SkipWithError(r.error.c_str());
    return;
  }
  state.counters["blocks"] = points;
  // Seconds per block (the inverse of blocks per second), printed with an SI prefix.
  state.counters["per_block"] = benchmark::Counter(
      points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace
}  // namespace kelvora::bench

BENCHMARK(kelvora::bench::BM_Objective)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {8, 512}})
    ->ArgNames({"shape", "blocks"});
