// One fit from scratch (collate, guess, simplex sizes, search) and one refit as the
// simulations make it (FitCore from the generating parameters), on the self-test data.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bench_support.h"
#include "fit/fitdriver.h"
#include "matrix/matrix.h"
#include "runtime/registry.h"

namespace kelvora::bench {
namespace {

const char kSelfTestPrefs[] = "#shape Weibull\n#n_intervals 2\n#verbose false\n#runs 0\n";

void CountEvaluations(benchmark::State& state, uint64_t evaluations) {
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
}

void BM_FitPsychometricFunction(benchmark::State& state) {
  Quiet();
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    m_init();
    Records records = ReadRecords(kSelfTestPrefs, SelfTestBlocks());
    double out[4];
    uint64_t evaluations = 0;
    for (auto _ : state) {
      FitPsychometricFunction(records.data, records.model, out, {.evaluations = &evaluations});
      benchmark::DoNotOptimize(out);
    }
    CountEvaluations(state, evaluations);
    Release(records);
  });
  if (r.failed) state.SkipWithError(r.error.c_str());
}

void BM_FitCore(benchmark::State& state) {
  Quiet();
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    m_init();
    Records records = ReadRecords(kSelfTestPrefs, SelfTestBlocks());
    Model* model = records.model;
    double start[4];
    FitPsychometricFunction(records.data, model, start, {});
    // The start of every simulated refit: the fit, with a free lapse rate moved off 0.
    if (model->params[3].free && start[3] < 0.01) start[3] = 0.01;
    bool free[4];
    for (int i = 0; i < 4; i++) free[i] = model->params[i].free;
    DataSet collated{};
    CollateData(&collated, records.data, nullptr);
    FitContext context{&collated, model, false};
    PsychSetSimplexSizes(context, start);
    double out[4];
    for (auto _ : state) {
      FitCore(context, start, out, free, false, nullptr);
      benchmark::DoNotOptimize(out);
    }
    CountEvaluations(state, context.evaluations);
    state.counters["derivative_evaluations"] = benchmark::Counter(
        static_cast<double>(context.derivativeEvaluations), benchmark::Counter::kAvgIterations);
    DisposeDataSet(&collated);
    Release(records);
  });
  if (r.failed) state.SkipWithError(r.error.c_str());
}

}  // namespace
}  // namespace kelvora::bench

BENCHMARK(kelvora::bench::BM_FitPsychometricFunction)->Unit(benchmark::kMicrosecond);
BENCHMARK(kelvora::bench::BM_FitCore)->Unit(benchmark::kMicrosecond);
