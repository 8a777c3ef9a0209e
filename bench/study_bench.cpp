// A whole study: 100 groups (50 subjects x 2 conditions) x 8 levels x 40 trials, one row per
// trial (32,000 rows), 999 runs per group. BM_StudyReadTable reads the CSV text into a table;
// BM_Study reads it and runs the study on 1 or 2 threads or on every core (threads:0). Counters:
// per_group, the study's time divided by the groups; cpu_per_group, the processor time of
// every thread of the process divided by the groups (the same on any number of threads when
// the threads add no work of their own); read_share, the table's reading as a share of the
// whole study.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <ostream>
#include <streambuf>
#include <string>

#include "bench/bench_support.h"
#include "study/comparisons.h"
#include "study/csv_reader.h"
#include "study/output.h"
#include "study/study.h"

namespace kelvora::bench {
namespace {

constexpr int kSubjects = 50;
constexpr int kLevels = 8;
constexpr int kTrials = 40;

// Trials of a 2AFC Weibull experiment in experiment order, from a fixed linear congruential
// generator (the same table every time).
const std::string& TrialTable() {
  static const std::string text = [] {
    std::string t = "subject,condition,level,response\n";
    uint64_t state = 20261223;
    auto uniform = [&] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int s = 0; s < kSubjects; ++s)
      for (const char* condition : {"A", "B"}) {
        const double alpha = (condition[0] == 'A' ? 2.0 : 2.6) + 0.02 * (s % 10);
        for (int trial = 0; trial < kTrials; ++trial)
          for (int l = 0; l < kLevels; ++l) {
            const double x = 0.5 + 0.5 * l;
            const double psi = 0.5 + 0.49 * (1 - std::exp(-std::pow(x / alpha, 3.0)));
            t += "s" + std::to_string(s) + "," + condition + "," + study::FormatNumber(x) + "," +
                 (uniform() < psi ? "1" : "0") + "\n";
          }
      }
    return t;
  }();
  return text;
}

void BM_StudyReadTable(benchmark::State& state) {
  for (auto _ : state) {
    study::Table table;
    std::string error;
    if (!study::ParseDelimited(TrialTable(), ',', "bench", &table, &error))
      state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(table.columns.data());
  }
}
BENCHMARK(BM_StudyReadTable)->Unit(benchmark::kMillisecond);

void BM_Study(benchmark::State& state) {
  Quiet();
  study::Options options;
  options.x = "level";
  options.correct = "response";
  options.by = {"subject", "condition"};
  options.prefs = "#shape Weibull\n#runs 999\n#random_seed 20261223";
  options.parallel = static_cast<unsigned>(state.range(0));
  double read = 0;
  double total = 0;
  const std::clock_t cpu0 = std::clock();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    study::StudyInput input;
    input.source = "bench";
    std::string error;
    const auto r0 = std::chrono::steady_clock::now();
    study::ParseDelimited(TrialTable(), ',', input.source, &input.table, &error);
    read += std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
    const study::StudyResult result = study::RunStudy(input, options);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!result.ok || result.groups.size() != 2 * kSubjects || result.AnyGroupFailed())
      state.SkipWithError("the study failed");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["per_group"] = total / n / (2 * kSubjects);
  state.counters["cpu_per_group"] =
      static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC / n / (2 * kSubjects);
  state.counters["read_share"] = read / total;
}
BENCHMARK(BM_Study)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A study of 300 groups of one grouping column (300 x 299 / 2 = 44,850 pairs, 269,100
// comparison rows), fitted once; its comparisons table written as CSV to a stream that only
// counts the bytes, either as the rows are made (streamed:1, what the program does) or made
// whole first and then written (streamed:0). Counters: rows, and MB written.
const study::StudyResult& ManyGroups() {
  static const study::StudyResult result = [] {
    Quiet();
    std::string table = "g,x,k,n\n";
    for (int g = 0; g < 300; ++g)
      for (int x = 1; x <= 4; ++x)
        table += "g" + std::to_string(g) + "," + std::to_string(x) + "," +
                 std::to_string(8 + 2 * x + g % 4) + ",20\n";
    study::Options options;
    options.x = "x";
    options.correct = "k";
    options.trials = "n";
    options.by = {"g"};
    options.prefs = "#n_intervals 2\n#runs 99\n#random_seed 20261225";
    return study::RunStudyOnText(table, "bench", options);
  }();
  return result;
}

class CountingBuffer : public std::streambuf {
 public:
  size_t bytes = 0;

 protected:
  int_type overflow(int_type c) override {
    ++bytes;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<size_t>(n);
    return n;
  }
};

void BM_StudyComparisons(benchmark::State& state) {
  const study::StudyResult& result = ManyGroups();
  if (!result.ok || result.AnyGroupFailed()) state.SkipWithError("the study failed");
  size_t bytes = 0;
  for (auto _ : state) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    if (state.range(0) != 0)
      study::WriteTableCsv(out, result, "comparisons");
    else
      study::WriteCsv(out, study::AllComparisons(result));
    bytes = buffer.bytes;
  }
  state.counters["rows"] = 300 * 299 / 2 * 6;
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_StudyComparisons)
    ->ArgName("streamed")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kelvora::bench
