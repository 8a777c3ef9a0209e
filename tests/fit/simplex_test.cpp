// The simplex search: its edge cases and its answers on functions with known minima.
#include <gtest/gtest.h>

#include <vector>

#include "fit_support.h"

namespace kelvora::fittest {
namespace {

std::vector<std::vector<double>> gCalls;
uint16_t gN = 4;

void Record(const double* p) { gCalls.emplace_back(p, p + gN); }

double Constant(const double* p) {
  Record(p);
  return 2.5;
}
double Zero(const double* p) {
  Record(p);
  return 0;
}
// (p1 - 3)^2 + 1 with the other coordinates ignored.
double Parabola1(const double* p) {
  Record(p);
  return (p[1] - 3) * (p[1] - 3) + 1;
}
// A bowl with minimum 1 at (1, -2, 0.5, ...) in the free coordinates that it reads.
double Bowl(const double* p) {
  double f = 1;
  for (uint16_t j = 0; j < gN; j++) {
    const double c = j == 0 ? 1 : j == 1 ? -2 : 0.5;
    f += (j + 1) * (p[j] - c) * (p[j] - c);
  }
  return f;
}
double Kinked(const double* p) { return std::fabs(p[0] - 1) + 2 * std::fabs(p[1] + 2) + 3; }
// exp(p) - 2p, minimum at ln 2, undefined left of 0.6: NaN trial points are never taken.
int gNaNCalls = 0;
double NaNLeftOfEdge(const double* p) {
  if (p[0] < 0.6) {
    gNaNCalls++;
    return NaN;
  }
  return std::exp(p[0]) - 2 * p[0];
}

TEST(SimplexSearch, AllFixedReturnsAtOnce) {
  gCalls.clear();
  gN = 3;
  double p[3] = {1, 2, 3};
  const bool free[3] = {false, false, false};
  EXPECT_EQ(SimplexSearch(3, p, free, nullptr, Constant), 0);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[2], 3);
}

TEST(SimplexSearch, OneFreeParameterWalksAlongItAlone) {
  gCalls.clear();
  gN = 3;
  double p[3] = {7, 0, -4};
  const bool free[3] = {false, true, false};
  const int16_t count = SimplexSearch(3, p, free, nullptr, Parabola1);
  EXPECT_GT(count, 0);
  EXPECT_EQ(gCalls.size(), static_cast<size_t>(count) + 2);
  EXPECT_NEAR(p[1], 3, 2e-3);  // |f - 1| <= ~1e-6 means |p1 - 3| <= ~1e-3
  for (const auto& call : gCalls) {
    EXPECT_EQ(call[0], 7);
    EXPECT_EQ(call[2], -4);
  }
  // Start value 0 with default steps: the second vertex is 0.00025 away.
  EXPECT_EQ(gCalls[0][1], 0);
  EXPECT_EQ(gCalls[1][1], 0.00025);
}

TEST(SimplexSearch, DefaultAndGivenFirstSteps) {
  gCalls.clear();
  gN = 2;
  double p[2] = {2, 0};
  const bool free[2] = {true, true};
  SimplexSearch(2, p, free, nullptr, Constant);
  ASSERT_GE(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[1][0], 2 + 0.1);
  EXPECT_EQ(gCalls[1][1], 0);
  EXPECT_EQ(gCalls[2][0], 2);
  EXPECT_EQ(gCalls[2][1], 0.00025);

  gCalls.clear();
  double q[2] = {2, 0};
  const double sizes[2] = {-0.5, 3};
  SimplexSearch(2, q, free, sizes, Constant);
  EXPECT_EQ(gCalls[1][0], 1.5);
  EXPECT_EQ(gCalls[2][1], 3);
}

TEST(SimplexSearch, ConstantFunctionStopsAtTheLastVertex) {
  gCalls.clear();
  gN = 3;
  double p[3] = {1, 1, 1};
  const bool free[3] = {true, false, true};
  EXPECT_EQ(SimplexSearch(3, p, free, nullptr, Constant), 0);
  EXPECT_EQ(gCalls.size(), 3u);  // the first simplex only
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 1);
  EXPECT_EQ(p[2], 1.05);  // ties for the lowest go to the last vertex
}

TEST(SimplexSearch, ZeroFunctionNeverConvergesAndHitsTheLimit) {
  gCalls.clear();
  gN = 2;
  double p[2] = {1, 2};
  const bool free[2] = {true, true};
  // 0/0 is NaN, never <= the tolerance; each pass reflects and expands (2 evaluations).
  EXPECT_EQ(SimplexSearch(2, p, free, nullptr, Zero), -1600);
  EXPECT_EQ(gCalls.size(), 1603u);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 2);
}

TEST(SimplexSearch, FindsKnownMinima) {
  struct Row {
    const char* name;
    uint16_t n;
    SimplexFunction f;
    std::vector<bool> free;
    std::vector<double> start, expected;
    double tolerance;
  } rows[] = {
      {"bowl, 2 free", 2, Bowl, {true, true}, {0, 0}, {1, -2}, 2e-3},
      {"bowl, 10 with 2 fixed", 10, Bowl,
       {true, true, false, true, true, true, true, false, true, true},
       {3, 3, 7, 3, 3, 3, 3, -1, 3, 3},
       {1, -2, 7, 0.5, 0.5, 0.5, 0.5, -1, 0.5, 0.5}, 5e-3},
      {"kinked valley", 2, Kinked, {true, true}, {4, 4}, {1, -2}, 1e-4},
      {"NaN beyond an edge", 1, NaNLeftOfEdge, {true}, {2}, {0.6931471805599453}, 2e-3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gN = row.n;
    bool free[10];
    double p[10];
    for (uint16_t j = 0; j < row.n; j++) {
      free[j] = row.free[j];
      p[j] = row.start[j];
    }
    const int16_t count = SimplexSearch(row.n, p, free, nullptr, row.f);
    EXPECT_GT(count, 0);
    for (uint16_t j = 0; j < row.n; j++) EXPECT_NEAR(p[j], row.expected[j], row.tolerance) << j;
  }
  EXPECT_GT(gNaNCalls, 0);
}

TEST(SimplexSearch, ParameterCountOutsideOneToTenIsAnInternalFault) {
  struct Row {
    uint16_t n;
    const char* message;
  } rows[] = {
      {11, "SimplexSearch() cannot deal with 11 dimensions: must be from 1 to 10."},
      {0, "SimplexSearch() cannot deal with 0 dimensions: must be from 1 to 10."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.n);
    auto r = EngineCall([&] {
      double p[11] = {};
      bool free[11] = {true, true, true, true, true, true, true, true, true, true, true};
      SimplexSearch(row.n, p, free, nullptr, Zero);
    });
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, row.message);
    EXPECT_NE(r.console.find("internal bug"), std::string::npos);
  }
}

}  // namespace
}  // namespace kelvora::fittest
