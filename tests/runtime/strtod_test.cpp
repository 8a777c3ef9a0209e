/*
 * Checks how improved_strtod reads number words, fractions and separators, by value, end position
 * and errno. A table holds the inputs with fixed results, while the words for EPS are compared
 * with EPS itself. Both tests work inside run and then require that it reported no failure.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

#include "helpers.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

using embedded::run;
using testing::kInf;
using testing::kNaN;

struct Row {
  const char* text;
  double value;  // kNaN for NaN; EPS is checked separately
  int consumed;  // characters up to the end position
  bool garbage;  // errno ERANGE
};

TEST(ImprovedStrtod, Table) {
  const Row rows[] = {
      {"inf", kInf, 3, false},
      {"-Inf", -kInf, 4, false},
      {"  NaN", kNaN, 5, false},
      {"1/4", 0.25, 3, false},
      {"-1/0", -kInf, 4, false},
      {"1/0", kInf, 3, false},
      {"0/0", kNaN, 3, false},
      {"3,", 3, 2, false},
      {"3;4", 3, 2, false},
      {"3x", 3, 1, true},
      {"3 4", 3, 1, false},
      {"2.5e3", 2500, 5, false},
      {"", 0, 0, false},
      {"infinity", kInf, 3, true},  // only the leading three letters make the word
      {"inf/2", kInf, 5, false},
      {"inf/-2", -kInf, 6, false},
      {"inf/0", kNaN, 5, false},
      {"inf/inf", kNaN, 7, false},
      {"3/inf", 0, 5, false},
      {"nan/2", kNaN, 5, false},
      {"1/4,", 0.25, 4, false},
      {"6/-3;", -2, 5, false},
      {"1/2x", 0.5, 3, true},
      {"abc", 0, 0, true},
  };
  auto r = run([&] {
    TabulaRasa();
    for (const Row& row : rows) {
      SCOPED_TRACE(row.text);
      char* end = nullptr;
      // Cleared for each row, or the ERANGE left by "3x" would still be set when "3 4" is checked.
      errno = 0;
      double v = improved_strtod(row.text, &end);
      // NaN compares unequal even to itself, so EXPECT_EQ could not pass for these rows.
      if (std::isnan(row.value))
        EXPECT_TRUE(std::isnan(v)) << v;
      else
        EXPECT_EQ(v, row.value);
      // One trailing comma or semicolon counts as consumed: "6/-3;" ends at 5, but "3 4" stops at
      // 1, before the space.
      EXPECT_EQ(end - row.text, row.consumed);
      EXPECT_EQ(errno == ERANGE, row.garbage);
    }
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(ImprovedStrtod, EpsilonWords) {
  auto r = run([] {
    TabulaRasa();
    char* end = nullptr;
    EXPECT_EQ(improved_strtod("eps", &end), EPS);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(improved_strtod("-EPS,1", &end), -EPS);
    // The comma is passed over, so the end rests on the next number.
    EXPECT_EQ(*end, '1');
    EXPECT_EQ(improved_strtod("1/eps", nullptr), 1 / EPS);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

}  // namespace
}  // namespace kelvora
