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

// The refits of a bootstrap: 999 data sets drawn from the fit of the self-test data (the
// benchmark's own generator, the same draws for every build), each refitted as the
// simulations refit, from the fit. Time and evaluations are per refit.
void BM_BootstrapRefits(benchmark::State& state) {
  Quiet();
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    m_init();
    Records records = ReadRecords(kSelfTestPrefs, SelfTestBlocks());
    Model* model = records.model;
    double fit[4];
    FitPsychometricFunction(records.data, model, fit, {});
    double start[4] = {fit[0], fit[1], fit[2], fit[3]};
    if (model->params[3].free && start[3] < 0.01) start[3] = 0.01;
    bool free[4];
    for (int i = 0; i < 4; i++) free[i] = model->params[i].free;
    DataSet collated{};
    CollateData(&collated, records.data, nullptr);
    FitContext context{&collated, model, false};
    PsychSetSimplexSizes(context, start);
    constexpr int kRefits = 999;
    std::mt19937_64 random(20261223);
    std::vector<std::vector<double>> right(kRefits);
    for (auto& set : right)
      for (uint16_t i = 0; i < collated.nPoints; i++) {
        const double n = collated.nRight[i] + collated.nWrong[i];
        const double psi = fit[2] + (1 - fit[2] - fit[3]) *
                                        model->shape(0, collated.x[i], fit[0], fit[1], solve, F);
        set.push_back(static_cast<double>(
            std::binomial_distribution<int>(static_cast<int>(n), psi)(random)));
      }
    std::vector<double> trials(collated.nPoints);
    for (uint16_t i = 0; i < collated.nPoints; i++)
      trials[i] = collated.nRight[i] + collated.nWrong[i];
    double out[4];
    uint64_t unconverged = 0;
    for (auto _ : state)
      for (const auto& set : right) {
        for (uint16_t i = 0; i < collated.nPoints; i++) {
          collated.nRight[i] = set[i];
          collated.nWrong[i] = trials[i] - set[i];
        }
        bool converged = false;
        FitCore(context, start, out, free, false, &converged);
        unconverged += !converged;
        benchmark::DoNotOptimize(out);
      }
    const double refits = static_cast<double>(state.iterations()) * kRefits;
    state.counters["evaluations"] = static_cast<double>(context.evaluations) / refits;
    state.counters["derivative_evaluations"] =
        static_cast<double>(context.derivativeEvaluations) / refits;
    state.counters["unconverged"] = static_cast<double>(unconverged) / refits;
    state.counters["per_refit_us"] = benchmark::Counter(
        refits / static_cast<double>(state.iterations()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    DisposeDataSet(&collated);
    Release(records);
  });
  if (r.failed) state.SkipWithError(r.error.c_str());
}

}  // namespace
}  // namespace kelvora::bench

BENCHMARK(kelvora::bench::BM_FitPsychometricFunction)->Unit(benchmark::kMicrosecond);
BENCHMARK(kelvora::bench::BM_FitCore)->Unit(benchmark::kMicrosecond);
BENCHMARK(kelvora::bench::BM_BootstrapRefits)->Unit(benchmark::kMillisecond);
