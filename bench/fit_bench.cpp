// One fit from scratch (collate, guess, simplex sizes, search) and one refit as the
// simulations make it (FitCore from the generating parameters), on the self-test data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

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
    uint64_t evaluations = 0, derivatives = 0;
    for (auto _ : state) {
      FitPsychometricFunction(records.data, records.model, out,
                              {.evaluations = &evaluations, .derivativeEvaluations = &derivatives});
      benchmark::DoNotOptimize(out);
    }
    CountEvaluations(state, evaluations);
    state.counters["derivative_evaluations"] =
        benchmark::Counter(static_cast<double>(derivatives), benchmark::Counter::kAvgIterations);
    Release(records);
  });
  if (r.failed) state.SkipWithError(r.error.c_str());
}

// A refit as the simulations make it: the self-test data's fit as the start, with a free
// lapse rate moved off 0, the context and simplex sizes of the refits. Only inside
// embedded::run, after TabulaRasa and m_init.
struct RefitSetup {
  Records records;
  double fit[4];
  double start[4];
  bool free[4];
  DataSet collated{};
  FitContext context;

  RefitSetup() : records(ReadRecords(kSelfTestPrefs, SelfTestBlocks())) {
    Model* model = records.model;
    FitPsychometricFunction(records.data, model, fit, {});
    for (int i = 0; i < 4; i++) {
      start[i] = fit[i];
      free[i] = model->params[i].free;
    }
    if (free[3] && start[3] < 0.01) start[3] = 0.01;
    CollateData(&collated, records.data, nullptr);
    context = FitContext{&collated, model, false};
    PsychSetSimplexSizes(context, start);
  }
  ~RefitSetup() {
    DisposeDataSet(&collated);
    Release(records);
  }
};

void BM_FitCore(benchmark::State& state) {
  Quiet();
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    m_init();
    RefitSetup s;
    double out[4];
    for (auto _ : state) {
      FitCore(s.context, s.start, out, s.free, false, nullptr);
      benchmark::DoNotOptimize(out);
    }
    CountEvaluations(state, s.context.evaluations);
    state.counters["derivative_evaluations"] = benchmark::Counter(
        static_cast<double>(s.context.derivativeEvaluations), benchmark::Counter::kAvgIterations);
  });
  if (r.failed) state.SkipWithError(r.error.c_str());
}

// The refits of a bootstrap: 999 data sets drawn from the self test's curve (the benchmark's
// own generator, the same draws for every build), each refitted as the simulations refit.
// Time and evaluations are per refit.
void BM_BootstrapRefits(benchmark::State& state) {
  Quiet();
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    m_init();
    RefitSetup s;
    DataSet& data = s.collated;
    const Model* model = s.records.model;
    constexpr int kRefits = 999;
    std::mt19937_64 random(20261223);
    std::vector<double> trials(data.nPoints);
    std::vector<std::vector<double>> right(kRefits);
    for (uint16_t i = 0; i < data.nPoints; i++) trials[i] = data.nRight[i] + data.nWrong[i];
    // Drawn from the self test's reference curve, the same in every build.
    const double truth[4] = {3.06836, 4.00961, 0.5, 3.09818e-07};
    for (auto& set : right)
      for (uint16_t i = 0; i < data.nPoints; i++) {
        const double psi = truth[2] + (1 - truth[2] - truth[3]) *
                                          model->shape(0, data.x[i], truth[0], truth[1], solve, F);
        set.push_back(static_cast<double>(
            std::binomial_distribution<int>(static_cast<int>(trials[i]), psi)(random)));
      }
    double out[4];
    uint64_t unconverged = 0;
    for (auto _ : state)
      for (const auto& set : right) {
        for (uint16_t i = 0; i < data.nPoints; i++) {
          data.nRight[i] = set[i];
          data.nWrong[i] = trials[i] - set[i];
        }
        bool converged = false;
        FitCore(s.context, s.start, out, s.free, false, &converged);
        unconverged += !converged;
        benchmark::DoNotOptimize(out);
      }
    const double refits = static_cast<double>(state.iterations()) * kRefits;
    state.counters["evaluations"] = static_cast<double>(s.context.evaluations) / refits;
    state.counters["derivative_evaluations"] =
        static_cast<double>(s.context.derivativeEvaluations) / refits;
    state.counters["unconverged"] = static_cast<double>(unconverged) / refits;
    state.counters["per_refit_us"] = benchmark::Counter(
        refits / static_cast<double>(state.iterations()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  });
  if (r.failed) state.SkipWithError(r.error.c_str());
}

}  // namespace
}  // namespace kelvora::bench

BENCHMARK(kelvora::bench::BM_FitPsychometricFunction)->Unit(benchmark::kMicrosecond);
BENCHMARK(kelvora::bench::BM_FitCore)->Unit(benchmark::kMicrosecond);
BENCHMARK(kelvora::bench::BM_BootstrapRefits)->Unit(benchmark::kMillisecond);
