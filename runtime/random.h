// L'Ecuyer's combined generator with a Bays-Durham shuffle, as an object its owner seeds.
#pragma once

#include <cstdint>

namespace kelvora {

// One stream of uniform numbers in (0, 1). Whoever draws owns the generator: a bootstrap
// owns the one its data sets are drawn from, each inner bootstrap of the double bootstrap
// one of its own, so that streams never meet across threads or calls.
class RandomGenerator {
 public:
  explicit RandomGenerator(int32_t seed) { Seed(seed); }

  // Restarts the stream: 0 counts as 1, a negative seed as its absolute value.
  void Seed(int32_t seed);
  double Uniform();
  // The trials of one simulated block: one Uniform per trial (while the count of trials
  // drawn is below `trials`), counted in *below when it is below p, else in *notBelow. The
  // same numbers as that many calls of Uniform, without a call per trial.
  void DrawTrials(double p, double trials, double* below, double* notBelow);

 private:
  int32_t s1_ = 0;
  int32_t s2_ = 123456789;
  int32_t s3_ = 0;
  int32_t table_[32] = {};
};

// A seed for a job that names none: from 1 to 2147483647, and different for every call in
// this process and, with overwhelming probability, for calls in other processes at the same
// moment (the clock in nanoseconds mixed with the system's entropy source, the thread id, a
// per-process count and an address that differs between processes).
int32_t FreshSeed();

}  // namespace kelvora
