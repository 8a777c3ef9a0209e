// SortAscending against qsort with dcmp, bit for bit: NaNs last, and values that compare
// equal (0 and -0, NaNs of either sign) kept in their original order as the merge sort
// behind qsort keeps them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/numeric.h"

namespace kelvora {
namespace {

TEST(SortAscending, GivesTheBitsOfQsortWithDcmp) {
  const double nan = std::nan("");
  struct Row {
    const char* name;
    std::vector<double> values;
  } rows[] = {
      {"empty", {}},
      {"one", {3}},
      {"numbers", {3, -1, 2.5, 1e300, -1e-300, 2.5, 0}},
      {"signed zeros", {0.0, -0.0, 1, -0.0, 0.0, -1, -0.0}},
      {"NaNs last, either sign", {nan, 2, -nan, -INFINITY, nan, INFINITY, 1}},
  };
  // A longer run: qsort's merge sort and the stable sort must agree beyond small arrays too.
  Row longRow{"999 values with ties", {}};
  for (int i = 0; i < 999; i++)
    longRow.values.push_back(i % 7 == 0 ? (i % 2 ? 0.0 : -0.0) : std::fmod(i * 37.0, 101.0));
  std::vector<Row> all(std::begin(rows), std::end(rows));
  all.push_back(longRow);

  for (const Row& row : all) {
    SCOPED_TRACE(row.name);
    std::vector<double> expected = row.values, actual = row.values;
    if (!expected.empty()) std::qsort(expected.data(), expected.size(), sizeof(double), dcmp);
    SortAscending(actual.data(), actual.size());
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); i++)
      EXPECT_EQ(std::memcmp(&actual[i], &expected[i], sizeof(double)), 0)
          << "position " << i << ": " << actual[i] << " against " << expected[i];
  }
}

}  // namespace
}  // namespace kelvora
