/*
 * Checks guarded logarithms, detection of infinities and NaNs, decoding of pair codes and the
 * qsort comparator against small tables. The tests of the special values and the logarithms work
 * inside an embedded run after TabulaRasa, while the others call their functions directly.
 * Expected NaNs need Same or isnan, because a NaN is unequal even to itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "helpers.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

using embedded::run;
using testing::kInf;
using testing::kNaN;

// Same value, NaN equal to NaN.
bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(Numeric, SpecialValuesComeFromTheHost) {
  auto r = run([] {
    TabulaRasa();
    EXPECT_EQ(INF, kInf);
    EXPECT_TRUE(std::isnan(NaN));
    EXPECT_EQ(EPS, std::nextafter(1.0, 2.0) - 1.0);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// The result is not simply x * log(y): a zero x gives 0 even for y = 0 or NaN, yet a negative y
// still gives NaN.
TEST(Numeric, GuardedLogarithms) {
  struct Row {
    const char* name;
    double x, y, expected;
  };
  const Row rows[] = {
      {"0 log 0", 0, 0, 0},
      {"0 log -1", 0, -1, kNaN},
      {"2 log 0", 2, 0, -kInf},
      {"-2 log 0", -2, 0, -kInf},
      {"1 log -1", 1, -1, kNaN},
      {"3 log e", 3, std::exp(1.0), 3 * std::log(std::exp(1.0))},
      {"0 log NaN", 0, kNaN, 0},
  };
  auto r = run([&] {
    TabulaRasa();
    for (const Row& row : rows)
      EXPECT_TRUE(Same(xlogy_vek(row.x, row.y), row.expected)) << row.name;
    EXPECT_TRUE(std::isnan(log_vek(-1)));
    EXPECT_EQ(log_vek(0), -kInf);
    EXPECT_TRUE(std::isnan(log_vek(kNaN)));
    EXPECT_EQ(log_vek(8), std::log(8.0));
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(Numeric, Detection) {
  struct Row {
    double x;
    bool inf, nan;
  };
  const Row rows[] = {{0, false, false},    {-0.0, false, false}, {1e308, false, false},
                      {4.9e-324, false, false}, {kInf, true, false},  {-kInf, true, false},
                      {kNaN, false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.x);
    EXPECT_EQ(detect_inf(row.x), row.inf);
    EXPECT_EQ(detect_nan(row.x), row.nan);
  }
}

// With the top bit set, a code packs two numbers in its bytes, and the smaller comes out as lo
// whichever byte holds it: both 3 * 256 + 1 and 1 * 256 + 3 give 1 and 3. Without that bit, both
// outputs receive the code itself.
TEST(Numeric, DoubleDiffDecodesPairs) {
  struct Row {
    int code;
    int16_t lo, hi;
    bool pair;
  };
  const Row rows[] = {{0x8000 + 3 * 256 + 1, 1, 3, true},
                      {0x8000 + 1 * 256 + 3, 1, 3, true},
                      {0x8000 + 2 * 256 + 2, 2, 2, true},
                      {2, 2, 2, false},
                      {0, 0, 0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    // Starting at -1 shows that both outputs are written even when the code is no pair.
    int16_t lo = -1, hi = -1;
    EXPECT_EQ(DoubleDiff(static_cast<int16_t>(row.code), &lo, &hi), row.pair);
    EXPECT_EQ(lo, row.lo);
    EXPECT_EQ(hi, row.hi);
  }
}

TEST(Numeric, DcmpSortsNaNsLast) {
  double v[] = {3, kNaN, -1, 2, kNaN, -kInf, 0};
  std::qsort(v, 7, sizeof(double), dcmp);
  const double expected[] = {-kInf, -1, 0, 2, 3};
  for (int i = 0; i < 5; i++) EXPECT_EQ(v[i], expected[i]) << i;
  EXPECT_TRUE(std::isnan(v[5]));
  EXPECT_TRUE(std::isnan(v[6]));
  double a = 1, b = 1;
  EXPECT_EQ(dcmp(&a, &b), 0);
}

}  // namespace
}  // namespace kelvora
