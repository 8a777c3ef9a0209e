// L'Ecuyer's combined multiplicative congruential generator (moduli 2147483563 and
// 2147483399) with a 32-entry Bays-Durham shuffle.
#include "runtime/random.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace kelvora {

namespace {

constexpr int32_t kM1 = 2147483563, kA1 = 40014, kQ1 = 53668, kR1 = 12211;
constexpr int32_t kM2 = 2147483399, kA2 = 40692, kQ2 = 52774, kR2 = 3791;
constexpr int32_t kM1Minus1 = 2147483562;
constexpr int kTableSize = 32;
constexpr int32_t kTableDivisor = 1 + kM1Minus1 / kTableSize;  // 67108862
constexpr double kLargest = 0.99999988;

// Schrage's method: a s mod m without overflow, since m = a q + r with r < q.
void Step(int32_t& s, int32_t m, int32_t a, int32_t q, int32_t r) {
  int32_t k = s / q;
  s = a * (s - k * q) - k * r;
  if (s < 0) s += m;
}

// One number from the state (s1, s2, s3) and the table.
[[gnu::always_inline]] inline double Next(int32_t& s1, int32_t& s2, int32_t& s3,
                                          int32_t* table) {
  Step(s1, kM1, kA1, kQ1, kR1);
  Step(s2, kM2, kA2, kQ2, kR2);
  int32_t j = s3 / kTableDivisor;
  s3 = table[j] - s2;
  if (s3 < 1) s3 += kM1Minus1;
  table[j] = s1;
  double u = s3 / 2147483563.0;
  return u < kLargest ? u : kLargest;
}

}  // namespace

double RandomGenerator::Uniform() { return Next(s1_, s2_, s3_, table_); }

void RandomGenerator::DrawTrials(double p, double trials, double* below, double* notBelow) {
  // The state stays in registers for the whole block.
  int32_t s1 = s1_, s2 = s2_, s3 = s3_;
  double hits = 0, misses = 0;
  for (double done = 0; done < trials; done += 1) {
    // Counted without a branch: the outcome of a trial is as unpredictable as it gets.
    const double hit = Next(s1, s2, s3, table_) < p ? 1.0 : 0.0;
    hits += hit;
    misses += 1.0 - hit;
  }
  s1_ = s1;
  s2_ = s2;
  s3_ = s3;
  *below = hits;
  *notBelow = misses;
}

void RandomGenerator::Seed(int32_t seed) {
  if (seed == 0) seed = 1;
  // The most negative seed has no positive counterpart; it takes the largest one.
  if (seed < 0) seed = seed == INT32_MIN ? INT32_MAX : -seed;
  s1_ = s2_ = seed;
  for (int i = 0; i < 40; i++) {
    Step(s1_, kM1, kA1, kQ1, kR1);
    if (i >= 8) table_[kTableSize - 1 - (i - 8)] = s1_;
  }
  s3_ = table_[0];
  Uniform();
}

namespace {

// SplitMix64's finaliser: every input bit reaches every output bit.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

int32_t FreshSeed() {
  static std::atomic<uint64_t> calls{0};
  uint64_t h = Mix(static_cast<uint64_t>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  // The address of `calls` differs between processes where addresses are randomised.
  h = Mix(h ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&calls)));
  h = Mix(h ^ std::hash<std::thread::id>{}(std::this_thread::get_id()));
  h = Mix(h ^ calls.fetch_add(1, std::memory_order_relaxed));
  try {
    std::random_device entropy;
    h = Mix(h ^ (static_cast<uint64_t>(entropy()) << 32 | entropy()));
  } catch (...) {
    // No entropy source: the clock, ids and count still separate the calls.
  }
  const int32_t seed = static_cast<int32_t>(h % 2147483647ull) + 1;
  return seed;
}

}  // namespace kelvora
