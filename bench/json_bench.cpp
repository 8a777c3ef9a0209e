// Writing JSON numbers, as a job's results and a study's tables are written: 100 000 values
// of the sizes results have, one in fifty NaN, by study::AppendJsonNumber and by a ValueFormat
// of the caller's own with the same checks for NaN and the infinities (the same characters).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "runtime/value_format.h"
#include "study/json.h"

namespace kelvora::bench {
namespace {

std::vector<double> ResultLikeValues() {
  std::mt19937_64 bits(20261225);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> values(100000);
  for (size_t i = 0; i < values.size(); i++)
    values[i] = i % 50 == 0 ? NAN : std::pow(10.0, 8 * unit(bits) - 6);
  return values;
}

// range(0): 1 for study::AppendJsonNumber, 0 for the caller's own ValueFormat.
void BM_JsonNumbers(benchmark::State& state) {
  const bool writer = state.range(0) != 0;
  state.SetLabel(writer ? "AppendJsonNumber" : "own ValueFormat");
  const std::vector<double> values = ResultLikeValues();
  const ValueFormat own("%.17g");
  std::string text;
  for (auto _ : state) {
    text.clear();
    for (double v : values) {
      if (writer)
        study::AppendJsonNumber(v, text);
      else if (std::isnan(v))
        text += "\"NaN\"";
      else if (std::isinf(v))
        text += v > 0 ? "\"Inf\"" : "\"-Inf\"";
      else
        own.Append(v, text);
      text += ", ";
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["per_value_ns"] = benchmark::Counter(
      static_cast<double>(values.size()) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_JsonNumbers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvora::bench
