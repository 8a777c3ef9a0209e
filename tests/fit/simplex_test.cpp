// The simplex search: its edge cases and its answers on functions with known minima.
#include <gtest/gtest.h>

#include <vector>

#include "fit_support.h"

namespace kelvora::fittest {
namespace {

// The context of the test functions: the dimension and every point evaluated.
struct Calls {
  // The number of coordinates that Record copies per evaluation, so it must not exceed the length
  // of the array behind p.
  uint16_t n;
  std::vector<std::vector<double>> points{};
  int nanCalls = 0;
};

// Copies the n values at p into the log, so that later changes to the caller's buffer cannot alter
// what was recorded. It returns the Calls object so that an objective can reach n or nanCalls in
// the same expression. The context pointer must point to a Calls.
Calls& Record(const double* p, void* context) {
  Calls& calls = *static_cast<Calls*>(context);
  calls.points.emplace_back(p, p + calls.n);
  return calls;
}

double Constant(const double* p, void* context) {
  Record(p, context);
  return 2.5;
}
// Unlike Constant, whose equal values are nonzero, this makes a relative spread between vertices
// come out as 0/0.
double Zero(const double* p, void* context) {
  Record(p, context);
  return 0;
}
// (p1 - 3)^2 + 1 with the other coordinates ignored.
double Parabola1(const double* p, void* context) {
  Record(p, context);
  return (p[1] - 3) * (p[1] - 3) + 1;
}
// A bowl with minimum 1 at (1, -2, 0.5, ...) in the free coordinates that it reads.
double Bowl(const double* p, void* context) {
  const uint16_t n = Record(p, context).n;
  double f = 1;
  for (uint16_t j = 0; j < n; j++) {
    // The centre is 1 for the first coordinate, -2 for the second and 0.5 for the rest, and the
    // weight j + 1 makes later coordinates steeper. At (0, 0) the sum is 1 + 1*1 + 2*4 = 10.
    const double c = j == 0 ? 1 : j == 1 ? -2 : 0.5;
    f += (j + 1) * (p[j] - c) * (p[j] - c);
  }
  return f;
}
// The minimum is 3 at (1, -2), where neither absolute value has a derivative. The context is
// ignored, so these evaluations are not logged.
double Kinked(const double* p, void*) { return std::fabs(p[0] - 1) + 2 * std::fabs(p[1] + 2) + 3; }
// exp(p) - 2p, minimum at ln 2, undefined left of 0.6: NaN trial points are never taken.
double NaNLeftOfEdge(const double* p, void* context) {
  // The edge at 0.6 lies left of the minimum at about 0.693, so the answer itself is reachable.
  // Only the undefined points are logged and counted.
  if (p[0] < 0.6) {
    Record(p, context).nanCalls++;
    return NaN;
  }
  return std::exp(p[0]) - 2 * p[0];
}

TEST(SimplexSearch, AllFixedReturnsAtOnce) {
  Calls calls{3};
  double p[3] = {1, 2, 3};
  const bool free[3] = {false, false, false};
  EXPECT_EQ(SimplexSearch(3, p, free, nullptr, Constant, &calls), 0);
  EXPECT_TRUE(calls.points.empty());
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[2], 3);
}

TEST(SimplexSearch, OneFreeParameterWalksAlongItAlone) {
  Calls calls{3};
  double p[3] = {7, 0, -4};
  const bool free[3] = {false, true, false};
  const int16_t count = SimplexSearch(3, p, free, nullptr, Parabola1, &calls);
  EXPECT_GT(count, 0);
  // The result counts evaluations after the first simplex. One free parameter gives a simplex of
  // two vertices, hence the 2 added here.
  EXPECT_EQ(calls.points.size(), static_cast<size_t>(count) + 2);
  EXPECT_NEAR(p[1], 3, 2e-3);  // |f - 1| <= ~1e-6 means |p1 - 3| <= ~1e-3
  // The objective receives the full-length vector at each evaluation, with the fixed coordinates
  // still at their start values.
  for (const auto& call : calls.points) {
    EXPECT_EQ(call[0], 7);
    EXPECT_EQ(call[2], -4);
  }
  // Start value 0 with default steps: the second vertex is 0.00025 away.
  EXPECT_EQ(calls.points[0][1], 0);
  EXPECT_EQ(calls.points[1][1], 0.00025);
}

TEST(SimplexSearch, DefaultAndGivenFirstSteps) {
  Calls calls{2};
  double p[2] = {2, 0};
  const bool free[2] = {true, true};
  SimplexSearch(2, p, free, nullptr, Constant, &calls);
  // Stops the test before indexes 1 and 2 are read from a log that is too short.
  ASSERT_GE(calls.points.size(), 3u);
  // Point 0 is the start, and each following vertex moves one free parameter away from it. A
  // nonzero start moves by a twentieth of itself, 2 * 0.05 = 0.1; a zero start moves by 0.00025.
  EXPECT_EQ(calls.points[1][0], 2 + 0.1);
  EXPECT_EQ(calls.points[1][1], 0);
  EXPECT_EQ(calls.points[2][0], 2);
  EXPECT_EQ(calls.points[2][1], 0.00025);

  Calls given{2};
  double q[2] = {2, 0};
  // Given sizes replace the defaults and are added with their sign: 2 - 0.5 = 1.5 and 0 + 3 = 3.
  const double sizes[2] = {-0.5, 3};
  SimplexSearch(2, q, free, sizes, Constant, &given);
  EXPECT_EQ(given.points[1][0], 1.5);
  EXPECT_EQ(given.points[2][1], 3);
}

TEST(SimplexSearch, ConstantFunctionStopsAtTheLastVertex) {
  Calls calls{3};
  double p[3] = {1, 1, 1};
  const bool free[3] = {true, false, true};
  EXPECT_EQ(SimplexSearch(3, p, free, nullptr, Constant, &calls), 0);
  EXPECT_EQ(calls.points.size(), 3u);  // the first simplex only
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 1);
  EXPECT_EQ(p[2], 1.05);  // ties for the lowest go to the last vertex
}

TEST(SimplexSearch, ZeroFunctionNeverConvergesAndHitsTheLimit) {
  Calls calls{2};
  double p[2] = {1, 2};
  const bool free[2] = {true, true};
  // 0/0 is NaN, never <= the tolerance; each pass reflects and expands (2 evaluations).
  EXPECT_EQ(SimplexSearch(2, p, free, nullptr, Zero, &calls), -1600);
  // The 1600 counted evaluations plus the 3 vertices of the first simplex. The negative result
  // above marks a search that ended at the limit.
  EXPECT_EQ(calls.points.size(), 1603u);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 2);
}

TEST(SimplexSearch, FindsKnownMinima) {
  struct Row {
    const char* name;
    uint16_t n;
    ObjectiveFunction f;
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
  int nanCalls = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Calls calls{row.n};
    // std::vector<bool> has no plain bool array to point to, so the flags are copied. The size 10
    // is the largest n in the table and must grow with it.
    bool free[10];
    double p[10];
    for (uint16_t j = 0; j < row.n; j++) {
      free[j] = row.free[j];
      p[j] = row.start[j];
    }
    const int16_t count = SimplexSearch(row.n, p, free, nullptr, row.f, &calls);
    // A positive count means that the search moved and converged, as the limit would give a
    // negative one.
    EXPECT_GT(count, 0);
    for (uint16_t j = 0; j < row.n; j++) EXPECT_NEAR(p[j], row.expected[j], row.tolerance) << j;
    nanCalls += calls.nanCalls;
  }
  // Shows that the search did try points beyond the edge; otherwise the NaN row would prove
  // nothing about them.
  EXPECT_GT(nanCalls, 0);
}

TEST(SimplexSearch, ParameterCountOutsideOneToFortyIsAnInternalFault) {
  struct Row {
    uint16_t n;
    const char* message;
  } rows[] = {
      {41, "SimplexSearch() cannot deal with 41 dimensions: must be from 1 to 40."},
      {0, "SimplexSearch() cannot deal with 0 dimensions: must be from 1 to 40."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.n);
    // The arrays hold 11 elements, fewer than the 41 of the first row, so the count has to be
    // refused before p or free is read that far.
    auto r = EngineCall([&] {
      double p[11] = {};
      bool free[11] = {true, true, true, true, true, true, true, true, true, true, true};
      Calls calls{11};
      SimplexSearch(row.n, p, free, nullptr, Zero, &calls);
    });
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, row.message);
    EXPECT_NE(r.console.find("internal bug"), std::string::npos);
  }
}

}  // namespace
}  // namespace kelvora::fittest
