// Collating unsorted blocks: the sort of stimulus values that carries the counts along
// (SortDoubles), against the exchange sort it replaced (same order, quadratic or worse),
// for 2000, 8000 and 65535 blocks (the reference only up to 8000).
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/numeric.h"
#include "runtime/registry.h"
#include "host/embedded/embedded.h"

namespace kelvora::bench {
namespace {

struct Columns {
  std::vector<double> x, right, wrong;
};

// Levels in no order, a quarter of them repeated.
Columns Unsorted(size_t n) {
  Columns c{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
  unsigned s = 2024u;
  for (size_t i = 0; i < n; i++) {
    s = s * 1103515245u + 12345u;
    c.x[i] = static_cast<double>((s >> 4) % (3 * n / 4 + 1)) * 0.01;
    c.right[i] = static_cast<double>(i % 40);
    c.wrong[i] = static_cast<double>(40 - i % 40);
  }
  return c;
}

void ExchangeSort(Columns& c) {
  size_t i = 1;
  while (i < c.x.size()) {
    if (c.x[i - 1] > c.x[i]) {
      const double v = c.x[i];
      size_t j = i - 1;
      while (j > 0 && c.x[j - 1] > v) j--;
      std::swap(c.x[i], c.x[j]);
      std::swap(c.right[i], c.right[j]);
      std::swap(c.wrong[i], c.wrong[j]);
    } else {
      i++;
    }
  }
}

void BM_SortDoubles(benchmark::State& state) {
  const Columns unsorted = Unsorted(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Columns c = unsorted;
    state.ResumeTiming();
    embedded::run([&] {
      TabulaRasa();
      SortDoubles(3, static_cast<uint16_t>(c.x.size()), c.x.data(), c.right.data(),
                  c.wrong.data());
    });
    benchmark::DoNotOptimize(c.x.data());
  }
}
BENCHMARK(BM_SortDoubles)->Arg(2000)->Arg(8000)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_ExchangeSortReference(benchmark::State& state) {
  const Columns unsorted = Unsorted(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Columns c = unsorted;
    state.ResumeTiming();
    ExchangeSort(c);
    benchmark::DoNotOptimize(c.x.data());
  }
}
BENCHMARK(BM_ExchangeSortReference)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvora::bench
