/*
 * Checks SortDoubles, which sorts keys and applies the same exchanges to companion arrays, and
 * median, which is built on sorted order. The order of equal keys is part of the contract, so a
 * slow exchange sort serves as the reference for it. Companions that start as positions reveal
 * where each key came from. ReportBlocks returning false shows that working memory was given back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "helpers.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

using embedded::run;
using testing::kNaN;

TEST(SortDoubles, CompanionsFollowTheExchanges) {
  auto r = run([] {
    TabulaRasa();
    // Equal keys may change places: the exchange of 2 (first) with 1 moves it behind the
    // second 2.
    double keys[] = {2, 2, 1};
    double companion[] = {10, 20, 30};
    // The first argument counts the arrays including the keys, so 2 means one companion. The
    // second is the length of each.
    SortDoubles(2, 3, keys, companion);
    EXPECT_EQ(std::vector<double>(keys, keys + 3), (std::vector<double>{1, 2, 2}));
    EXPECT_EQ(std::vector<double>(companion, companion + 3), (std::vector<double>{30, 20, 10}));

    double k2[] = {5, 3, 9, 1, 7};
    double c1[] = {50, 30, 90, 10, 70};
    double c2[] = {-5, -3, -9, -1, -7};
    SortDoubles(3, 5, k2, c1, c2);
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(c1[i], 10 * k2[i]) << i;
      EXPECT_EQ(c2[i], -k2[i]) << i;
    }
    EXPECT_TRUE(std::is_sorted(k2, k2 + 5));
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(SortDoubles, AgreesWithTheLibrarySortOnPseudoRandomKeys) {
  auto r = run([] {
    TabulaRasa();
    std::vector<double> keys(500), index(500);
    unsigned s = 12345;
    for (int i = 0; i < 500; i++) {
      // Unsigned arithmetic wraps, so this fixed seed gives the same keys on each run.
      s = s * 1103515245u + 12345u;
      keys[i] = static_cast<double>((s >> 16) % 97);  // many ties
      index[i] = i;
    }
    const std::vector<double> original = keys;
    SortDoubles(2, 500, keys.data(), index.data());
    std::vector<double> sorted = original;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);
    // The companion is a permutation that carries each key with it.
    std::vector<double> seen = index;
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 500; i++) {
      EXPECT_EQ(seen[i], i);
      EXPECT_EQ(original[static_cast<size_t>(index[i])], keys[i]);
    }
    EXPECT_FALSE(ReportBlocks());  // the companion list went back
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// The exchange sort the engine has always used, kept here as the reference for the order of
// equal keys: quadratic or worse, but its order is the one the results depend on.
void ReferenceExchangeSort(std::vector<double>& keys, std::vector<std::vector<double>>& companions) {
  // Whenever a key is smaller than its left neighbour, it is exchanged with the first of the
  // larger keys directly before it. The position i then stays put, because the key that landed
  // there may still be out of order. For 2, 3, 1 the first exchange gives 1, 3, 2 and the second,
  // again at i = 2, gives 1, 2, 3.
  size_t i = 1;
  while (i < keys.size()) {
    // Comparisons with NaN are false, so a NaN never moves and no key is carried across it: each
    // stretch between NaNs is sorted on its own.
    if (keys[i - 1] > keys[i]) {
      const double x = keys[i];
      size_t j = i - 1;
      while (j > 0 && keys[j - 1] > x) j--;
      keys[i] = keys[j];
      keys[j] = x;
      for (auto& c : companions) std::swap(c[i], c[j]);
    } else {
      i++;
    }
  }
}

TEST(SortDoubles, SameOrderAsTheExchangeSortWithTiesNaNsAndSignedZeros) {
  struct Row {
    const char* name;
    size_t n;
    unsigned distinct;  // keys drawn from this many values
    bool nans;
  } rows[] = {
      {"few values, many ties", 2000, 5, false},
      {"moderate ties", 1500, 97, false},
      {"almost all distinct", 1000, 100000, false},
      {"NaNs among ties", 800, 7, true},
      {"two keys", 2, 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = run([&] {
      TabulaRasa();
      std::vector<double> keys(row.n), index(row.n), weight(row.n);
      unsigned s = 987654321u;
      for (size_t i = 0; i < row.n; i++) {
        s = s * 1103515245u + 12345u;
        const unsigned v = (s >> 8) % row.distinct;
        // Zeros alternate in sign by position. They compare equal but differ in their bits, so a
        // wrong order among them becomes visible.
        keys[i] = v == 0 ? (i % 2 ? -0.0 : 0.0) : static_cast<double>(v);
        if (row.nans && (s >> 4) % 50 == 0) keys[i] = kNaN;
        // Both companions hold a different value at each position, so any change in the order of
        // ties shows up.
        index[i] = static_cast<double>(i);
        weight[i] = 0.1 * static_cast<double>(i);
      }
      std::vector<double> expected = keys;
      std::vector<std::vector<double>> companions = {index, weight};
      ReferenceExchangeSort(expected, companions);
      // The length is passed as uint16_t, so a row's n must not exceed 65535.
      SortDoubles(3, static_cast<uint16_t>(row.n), keys.data(), index.data(), weight.data());
      for (size_t i = 0; i < row.n; i++) {
        // Comparing bytes tells 0 from -0 and lets a NaN match itself, neither of which == would
        // do.
        ASSERT_EQ(std::memcmp(&keys[i], &expected[i], sizeof(double)), 0) << i;
        ASSERT_EQ(index[i], companions[0][i]) << i;
        ASSERT_EQ(weight[i], companions[1][i]) << i;
      }
    });
    EXPECT_FALSE(r.failed) << r.error;
  }
}

TEST(SortDoubles, DegenerateCallsChangeNothing) {
  double keys[] = {3, 1, 2};
  // No arrays, a single key and null keys are each passed outside an embedded run, and must return
  // without touching anything.
  SortDoubles(0, 3, keys);
  SortDoubles(1, 1, keys);
  SortDoubles(1, 3, nullptr);
  EXPECT_EQ(keys[0], 3);
  EXPECT_EQ(keys[1], 1);
  // A NaN key stays where it is: comparisons with it are false.
  auto r = run([] {
    TabulaRasa();
    double k[] = {kNaN, 2, 1};
    SortDoubles(1, 3, k);
    EXPECT_TRUE(std::isnan(k[0]));
    EXPECT_EQ(k[1], 1);
    EXPECT_EQ(k[2], 2);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// An even count averages the two middle values: 1, 1, 5, 5 gives 3. An empty input gives NaN.
TEST(Median, Table) {
  struct Row {
    const char* name;
    std::vector<double> values;
    double expected;
  };
  const Row rows[] = {
      {"odd", {3, 1, 2}, 2},
      {"even", {4, 1, 3, 2}, 2.5},
      {"single", {7}, 7},
      {"ties", {1, 5, 5, 1}, 3},
      {"empty", {}, kNaN},
  };
  auto r = run([&] {
    TabulaRasa();
    for (const Row& row : rows) {
      // The call gets a copy, which is compared with the row afterwards to show that sorting
      // happened elsewhere.
      std::vector<double> input = row.values;
      double m = median(static_cast<uint16_t>(input.size()), input.data());
      if (std::isnan(row.expected))
        EXPECT_TRUE(std::isnan(m)) << row.name;
      else
        EXPECT_EQ(m, row.expected) << row.name;
      EXPECT_EQ(input, row.values) << row.name << ": the input must not change";
    }
    EXPECT_TRUE(std::isnan(median(3, nullptr)));
    // Any working copy that median took from the registry must have been released by now.
    EXPECT_FALSE(ReportBlocks());
  });
  EXPECT_FALSE(r.failed) << r.error;
}

}  // namespace
}  // namespace kelvora
