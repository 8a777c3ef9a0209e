/*
 * Pins the sequence that RandomGenerator yields for a seed and checks its range, mean and
 * independence from other generators. Draw advances the caller's generator, while Stream starts a
 * new one, so comparing the two shows whether a sequence was disturbed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/random.h"

namespace kelvora {
namespace {

std::vector<double> Draw(RandomGenerator& random, int n) {
  std::vector<double> v;
  for (int i = 0; i < n; i++) v.push_back(random.Uniform());
  return v;
}

std::vector<double> Stream(int32_t seed, int n) {
  RandomGenerator random(seed);
  return Draw(random, n);
}

TEST(Random, ReferenceSequences) {
  struct Row {
    int32_t seed;
    double values[5];
  };
  const Row rows[] = {
      {1,
       {0.2533581892659171, 0.09346853100919404, 0.6084968907396475, 0.90342026007861,
        0.19587319281381618}},
      {12345,
       {0.05895277625461388, 0.2391678683130391, 0.024349430142762866, 0.11498960562707693,
        0.7011819167996118}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seed);
    RandomGenerator random(row.seed);
    for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(random.Uniform(), row.values[i]) << i;
  }
}

// Seed 0 acts as 1, and a negative seed as its absolute value. Seeds 2 and 3 must differ, or a
// generator that ignored its seed would pass.
TEST(Random, EquivalentSeeds) {
  const std::pair<int32_t, int32_t> pairs[] = {{0, 1}, {-5, 5}, {-12345, 12345}};
  for (auto [a, b] : pairs) {
    SCOPED_TRACE(a);
    EXPECT_EQ(Stream(a, 100), Stream(b, 100));
  }
  EXPECT_NE(Stream(2, 10), Stream(3, 10));
}

TEST(Random, StaysInsideTheUnitInterval) {
  // The last seed is the smallest int32_t, whose absolute value does not fit the type.
  for (int32_t seed : {1, 7, 2147483647, -2147483647 - 1}) {
    SCOPED_TRACE(seed);
    RandomGenerator random(seed);
    double lo = 1, hi = 0, sum = 0;
    const int n = 200000;
    for (int i = 0; i < n; i++) {
      double u = random.Uniform();
      ASSERT_GT(u, 0.0);
      ASSERT_LE(u, 0.99999988);
      lo = std::min(lo, u);
      hi = std::max(hi, u);
      sum += u;
    }
    // About 20 of the 200000 draws should fall below 1e-4, and as many above 1 - 1e-4, so both
    // ends must be reached.
    EXPECT_LT(lo, 1e-4);
    EXPECT_GT(hi, 1 - 1e-4);
    EXPECT_NEAR(sum / n, 0.5, 0.005);  // 7 standard errors
  }
}

// Each generator is a stream of its own: drawing from one, or seeding it again, leaves any
// other where it was.
TEST(Random, GeneratorsDoNotShareState) {
  const std::vector<double> straight = Stream(99, 8);
  RandomGenerator random(99);
  std::vector<double> interleaved = Draw(random, 3);
  RandomGenerator other(12345);  // another stream, with its own shuffle table
  const std::vector<double> otherStream = Draw(other, 50);
  // Three draws before the other generator's fifty and five after them must join into the eight of
  // an undisturbed stream.
  for (double u : Draw(random, 5)) interleaved.push_back(u);
  EXPECT_EQ(interleaved, straight);
  EXPECT_EQ(otherStream, Stream(12345, 50));

  other.Seed(99);  // a new start, the same as a new generator's
  EXPECT_EQ(Draw(other, 8), straight);
}

}  // namespace
}  // namespace kelvora
