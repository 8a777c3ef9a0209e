// Joint fits of one unit: 4 conditions x 8 levels x 40 trials of a 2AFC Weibull (thresholds
// apart, one slope and lapse rate), as blocks. BM_JointStudy/mode:M/threads:T runs the whole
// study through study::RunStudy with M = 0 the conditions fitted separately (four groups, each
// refitted on one thread, T groups at once), 1 jointly (lambda and beta shared; its refits on T
// threads), 2 jointly with a comparison against alpha shared; with runs:R runs (0 or 999).
// T = 0 is one per core. Counter: evaluations are not counted here; the time is per study.
// BM_JointPosterior: the grid posterior of the same joint fit beside its bootstrap.
// BM_JointBootstrapT: its 999-run bootstrap without and with the bootstrap-t.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/bench_support.h"
#include "study/study.h"

namespace kelvora::bench {
namespace {

const std::string& JointTable() {
  static const std::string text = [] {
    std::string t = "unit,condition,level,k,n\n";
    uint64_t state = 20261225;
    auto uniform = [&] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    const double alphas[] = {2.0, 2.3, 2.6, 3.0};
    for (int c = 0; c < 4; ++c)
      for (int l = 0; l < 8; ++l) {
        const double x = 0.75 + 0.5 * l;
        const double psi = 0.5 + 0.49 * (1 - std::exp(-std::pow(x / alphas[c], 3.0)));
        int k = 0;
        for (int i = 0; i < 40; ++i) k += uniform() < psi;
        t += "u,c" + std::to_string(c) + "," + std::to_string(x) + "," + std::to_string(k) +
             ",40\n";
      }
    return t;
  }();
  return text;
}

void BM_JointStudy(benchmark::State& state) {
  Quiet();
  const int mode = static_cast<int>(state.range(0));
  const unsigned threads = static_cast<unsigned>(state.range(1));
  const int runs = static_cast<int>(state.range(2));
  study::Options options;
  options.x = "level";
  options.correct = "k";
  options.trials = "n";
  options.prefs = "#shape Weibull\n#random_seed 20261225\n#runs " + std::to_string(runs) + "\n";
  if (mode == 0) {
    options.by = {"unit", "condition"};
    options.parallel = threads;
  } else {
    options.by = {"unit"};
    options.conditions = {"condition"};
    options.model = "lambda=shared,beta=shared";
    options.prefs += "#threads " + std::to_string(threads) + "\n";
    if (mode == 2) options.compare = {"alpha=shared"};
  }
  for (auto _ : state) {
    const study::StudyResult r = study::RunStudyOnText(JointTable(), "bench.csv", options);
    if (!r.ok || r.AnyGroupFailed()) state.SkipWithError("the study failed");
    benchmark::DoNotOptimize(r.params.columns.data());
  }
}
BENCHMARK(BM_JointStudy)
    ->ArgNames({"mode", "threads", "runs"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}, {0, 999}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same unit and model (6 coefficients: four thresholds, one slope and one lapse rate) with
// the grid posterior and no runs (P 1) beside its 999-run bootstrap (P 0), on T threads (0: one
// per core). Counters: points per axis, the grid's nodes (its condition terms), and the
// evaluations of the scans and grids together.
void BM_JointPosterior(benchmark::State& state) {
  Quiet();
  const bool posterior = state.range(0) == 1;
  study::Options options;
  options.x = "level";
  options.correct = "k";
  options.trials = "n";
  options.by = {"unit"};
  options.conditions = {"condition"};
  options.model = "lambda=shared,beta=shared";
  options.prefs = "#shape Weibull\n#random_seed 20261225\n#threads " +
                  std::to_string(state.range(1)) +
                  (posterior ? "\n#runs 0\n#posterior grid\n" : "\n#runs 999\n");
  study::StudyResult r;
  for (auto _ : state) {
    r = study::RunStudyOnText(JointTable(), "bench.csv", options);
    if (!r.ok || r.AnyGroupFailed()) state.SkipWithError("the study failed");
    benchmark::DoNotOptimize(r.params.columns.data());
  }
  if (posterior && r.ok)
    for (const char* name : {"post_points", "post_nodes", "post_evaluations"})
      if (const study::Column* c = r.models.Find(name))
        state.counters[name + 5] = c->numbers.empty() ? 0 : c->numbers[0];
}
BENCHMARK(BM_JointPosterior)
    ->ArgNames({"posterior", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same unit and model, 999 runs, without (B 0) and with (B 1) #do_bootstrap_t: each refit's
// information, its factor and the delta-method variances of every quantity; on T threads.
void BM_JointBootstrapT(benchmark::State& state) {
  Quiet();
  study::Options options;
  options.x = "level";
  options.correct = "k";
  options.trials = "n";
  options.by = {"unit"};
  options.conditions = {"condition"};
  options.model = "lambda=shared,beta=shared";
  options.prefs = "#shape Weibull\n#random_seed 20261225\n#runs 999\n#threads " +
                  std::to_string(state.range(1)) +
                  (state.range(0) == 1 ? "\n#do_bootstrap_t true\n" : "\n");
  for (auto _ : state) {
    const study::StudyResult r = study::RunStudyOnText(JointTable(), "bench.csv", options);
    if (!r.ok || r.AnyGroupFailed()) state.SkipWithError("the study failed");
    benchmark::DoNotOptimize(r.params.columns.data());
  }
}
BENCHMARK(BM_JointBootstrapT)
    ->ArgNames({"bootstrap_t", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kelvora::bench
