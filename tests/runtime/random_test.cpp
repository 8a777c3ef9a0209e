#include <gtest/gtest.h>

#include <vector>

#include "helpers.h"
#include "runtime/random.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

std::vector<double> Draw(int n) {
  std::vector<double> v;
  for (int i = 0; i < n; i++) v.push_back(UniformRandomDouble());
  return v;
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
    InitRandomSeed(row.seed);
    for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(UniformRandomDouble(), row.values[i]) << i;
  }
}

TEST(Random, EquivalentSeeds) {
  const std::pair<int32_t, int32_t> pairs[] = {{0, 1}, {-5, 5}, {-12345, 12345}};
  for (auto [a, b] : pairs) {
    SCOPED_TRACE(a);
    InitRandomSeed(a);
    std::vector<double> first = Draw(100);
    InitRandomSeed(b);
    EXPECT_EQ(first, Draw(100));
  }
  InitRandomSeed(2);
  std::vector<double> two = Draw(10);
  InitRandomSeed(3);
  EXPECT_NE(two, Draw(10));
}

TEST(Random, StaysInsideTheUnitInterval) {
  for (int32_t seed : {1, 7, 2147483647, -2147483647 - 1}) {
    SCOPED_TRACE(seed);
    InitRandomSeed(seed);
    double lo = 1, hi = 0, sum = 0;
    const int n = 200000;
    for (int i = 0; i < n; i++) {
      double u = UniformRandomDouble();
      ASSERT_GT(u, 0.0);
      ASSERT_LE(u, 0.99999988);
      lo = std::min(lo, u);
      hi = std::max(hi, u);
      sum += u;
    }
    EXPECT_LT(lo, 1e-4);
    EXPECT_GT(hi, 1 - 1e-4);
    EXPECT_NEAR(sum / n, 0.5, 0.005);  // 7 standard errors
  }
}

TEST(Random, StateSurvivesBetweenCalls) {
  InitRandomSeed(99);
  std::vector<double> straight = Draw(6);
  InitRandomSeed(99);
  std::vector<double> split;
  auto first = embedded::run([&] {
    for (int i = 0; i < 3; i++) split.push_back(UniformRandomDouble());
  });
  auto second = embedded::run([&] {
    TabulaRasa();  // the per-call reset leaves the generator alone
    for (int i = 0; i < 3; i++) split.push_back(UniformRandomDouble());
  });
  EXPECT_EQ(split, straight);
}

TEST(Random, AStreamPutAsideResumesWhereItStopped) {
  InitRandomSeed(99);
  const std::vector<double> straight = Draw(8);
  InitRandomSeed(99);
  std::vector<double> resumed = Draw(3);
  const RandomState aside = SaveRandomState();
  InitRandomSeed(12345);  // another stream, with its own shuffle table
  const std::vector<double> other = Draw(50);
  RestoreRandomState(aside);
  for (double u : Draw(5)) resumed.push_back(u);
  EXPECT_EQ(resumed, straight);
  EXPECT_NE(other[0], straight[3]);
}

}  // namespace
}  // namespace kelvora
