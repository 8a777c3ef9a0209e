// Writing results as text: one double by a printf format, by snprintf and by ValueFormat
// (the same characters), for the formats results are written with, over 100 000 values of
// the sizes results have (parameters, thresholds, deviances and small probabilities).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "runtime/value_format.h"

namespace kelvora::bench {
namespace {

const char* const kFormats[] = {"%lg", "%.17g", "%.6e"};

std::vector<double> ResultLikeValues() {
  std::mt19937_64 bits(20261223);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> values(100000);
  for (size_t i = 0; i < values.size(); i++) values[i] = std::pow(10.0, 8 * unit(bits) - 6);
  return values;
}

// range(0): the format; range(1): 1 for ValueFormat, 0 for snprintf.
void BM_FormatValues(benchmark::State& state) {
  const char* format = kFormats[state.range(0)];
  const bool fast = state.range(1) != 0;
  state.SetLabel(std::string(format) + (fast ? " ValueFormat" : " snprintf"));
  const std::vector<double> values = ResultLikeValues();
  const ValueFormat print(format);
  std::string text;
  for (auto _ : state) {
    text.clear();
    for (double v : values) {
      if (fast) {
        print.Append(v, text);
      } else {
        char buffer[64];
        text.append(buffer, static_cast<size_t>(std::snprintf(buffer, sizeof buffer, format, v)));
      }
      text += '\t';
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["per_value_ns"] = benchmark::Counter(
      static_cast<double>(values.size()) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FormatValues)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvora::bench
