// Data sets: construction from the user's columns, collating and export.
#include <gtest/gtest.h>

#include <string>

#include "fit_support.h"

namespace kelvora::fittest {
namespace {

using Column = std::vector<double>;  // empty: the column is not given

// ConstructDataSet() takes a null pointer for a column that is absent, so an empty vector must not
// be passed on as its data().
const double* Ptr(const Column& c) { return c.empty() ? nullptr : c.data(); }

struct Columns {
  // The number of rows is taken from x alone, so the other columns must be either empty or as long
  // as x.
  Column x, y, n, r, w;
};

struct Built {
  uint32_t format = 0;
  uint16_t nPoints = 0;
  Column x, right, wrong;
};

// Builds a data set inside EngineCall() and copies its contents into out, so that the tests can
// compare plain vectors after the engine's memory is released. If the construction fails, the
// error comes back in the result and the vectors in out stay empty.
embedded::CallResult Construct(uint32_t format, const Columns& c, Built* out) {
  return EngineCall([&] {
    // The format goes in and comes out: 0 asks for a guess, and the layout chosen is written back
    // over it.
    out->format = format;
    DataSet* d = ConstructDataSet(static_cast<uint32_t>(c.x.size()), 1, Ptr(c.x), Ptr(c.y),
                                  Ptr(c.n), Ptr(c.r), Ptr(c.w), "data matrix", &out->format);
    out->nPoints = d->nPoints;
    for (uint16_t i = 0; i < d->nPoints; i++) {
      out->x.push_back(d->x[i]);
      out->right.push_back(d->nRight[i]);
      out->wrong.push_back(d->nWrong[i]);
    }
    // The copying has to be finished here, because DisposeDataSet() releases the arrays. Destroy()
    // then releases the struct itself, which must come second since the struct holds the array
    // pointers.
    DisposeDataSet(d);
    Destroy(d);
  });
}

// Format 1 is x, y, n; 2 is x, right, wrong; 3 is x, right, n. The guesses turn on the second
// column: 0.75 is no count, so it is a proportion (30 of 40); 30 of 40 is read as a count within
// its trials; 45 against 40 cannot be, so the third column becomes wrong responses. The percentage
// scale holds for a whole column: beside 75, the value 0.5 means 0.5%, which is 1 of 200 trials.
TEST(ConstructDataSet, LayoutsAndCounts) {
  struct Row {
    const char* name;
    uint32_t format;
    Columns columns;
    uint32_t expectedFormat;
    Column right, wrong;
  } rows[] = {
      {"guess: proportion", 0, {{1}, {0.75}, {40}, {}, {}}, 1, {30}, {10}},
      {"guess: counts within trials", 0, {{1, 2}, {30, 35}, {40, 40}, {}, {}}, 3, {30, 35},
       {10, 5}},
      {"guess: a count above its trials", 0, {{1, 2}, {30, 45}, {40, 40}, {}, {}}, 2, {30, 45},
       {40, 40}},
      {"guess: percentage and proportion", 0, {{1, 2}, {75, 0.5}, {40, 200}, {}, {}}, 1,
       {30, 1}, {10, 199}},
      {"guess: n y rounded to a count", 0, {{1}, {0.333}, {10}, {}, {}}, 1, {3}, {7}},
      {"guess: trials only", 0, {{1, 2}, {}, {5, 6}, {}, {}}, 1, {0, 0}, {5, 6}},
      {"XYN percentages", 1, {{1, 2}, {50, 100}, {10, 4}, {}, {}}, 1, {5, 4}, {5, 0}},
      {"XRW", 2, {{-1, 2}, {}, {}, {3, 0}, {1, 5}}, 2, {3, 0}, {1, 5}},
      {"XRN", 3, {{1, 2}, {}, {8, 5}, {3, 5}, {}}, 3, {3, 5}, {5, 0}},
      {"y, n and a matching r", 1, {{1}, {0.25}, {8}, {2}, {}}, 1, {2}, {6}},
      {"y, n and a matching w", 1, {{1}, {0.25}, {8}, {}, {6}}, 1, {2}, {6}},
      {"r, n and a matching w", 3, {{1}, {}, {8}, {2}, {6}}, 3, {2}, {6}},
      {"w and n", 3, {{1}, {}, {8}, {}, {6}}, 3, {2}, {6}},
      {"y beside r and w is not compared", 2, {{1}, {0.9}, {}, {2}, {6}}, 2, {2}, {6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh Built for each row, because Construct() appends to its vectors.
    Built b;
    auto r = Construct(row.format, row.columns, &b);
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(b.format, row.expectedFormat);
    EXPECT_EQ(b.x, row.columns.x);
    EXPECT_EQ(b.right, row.right);
    EXPECT_EQ(b.wrong, row.wrong);
  }
}

TEST(ConstructDataSet, ErrorsNameTheSource) {
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  struct Row {
    const char* name;
    uint32_t format;
    Columns columns;
    std::string message;
  } rows[] = {
      {"no trial numbers", 1, {{1}, {0.5}, {}, {}, {}},
       "insufficient information in data set: need numbers of points in each block"},
      {"NaN x", 1, {{nan}, {0.5}, {10}, {}, {}}, "error in data matrix: illegal non-real values"},
      {"infinite n", 1, {{1}, {0.5}, {inf}, {}, {}},
       "error in data matrix: illegal non-real values"},
      {"y above 100", 1, {{1}, {101}, {10}, {}, {}},
       "error in data matrix: illegal y values > 100.0"},
      {"negative y", 1, {{1}, {-0.5}, {10}, {}, {}},
       "error in data matrix: illegal negative values"},
      {"negative w", 2, {{1}, {}, {}, {1}, {-1}}, "error in data matrix: illegal negative values"},
      {"fractional r", 3, {{1}, {}, {4}, {1.5}, {}},
       "error in data matrix: illegal non-integer numbers of responses"},
      {"zero trials", 1, {{1, 2}, {0.5, 0}, {10, 0}, {}, {}},
       "error in data matrix: number of observations < 1 at one or more points"},
      {"r, w and n in conflict", 3, {{1}, {}, {16}, {12}, {3}},
       "data matrix provide conflicting information"},
      {"y, n and r in conflict", 1, {{1}, {0.5}, {10}, {4}, {}},
       "data matrix provide conflicting information"},
      {"y and w only", 1, {{1}, {0.5}, {}, {}, {5}}, "insufficient information in data matrix"},
      {"first faulty row decides", 1, {{1, nan}, {0.5, 0.5}, {3.5, 10}, {}, {}},
       "error in data matrix: illegal non-integer numbers of responses"},
      {"guess needs x, y and n", 0, {{1}, {}, {4}, {1}, {}},
       "for ConstructDataSet() to guess format, data must be supplied in x,y and n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Built b;
    auto r = Construct(row.format, row.columns, &b);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, row.message);
  }
}

// The second argument is the stride between the rows of a column. With 3 the columns can lie
// interleaved in one array, each starting one element after the last. The 45 above its 40 trials
// makes the guess format 2 for all rows, so the last row has 40 wrong responses, not 40 - 12 = 28.
TEST(ConstructDataSet, RowSkipInterleavedRows) {
  auto r = EngineCall([] {
    uint32_t format = 0;
    const double rows[9] = {1, 30, 40, 2, 45, 40, 3, 12, 40};
    DataSet* d =
        ConstructDataSet(3, 3, rows, rows + 1, rows + 2, nullptr, nullptr, "data matrix", &format);
    EXPECT_EQ(format, 2u);
    // Inside the lambda a failed ASSERT leaves only the lambda, which is enough to keep the lines
    // below from indexing past the arrays.
    ASSERT_EQ(d->nPoints, 3);
    EXPECT_EQ(d->x[2], 3);
    EXPECT_EQ(d->nRight[1], 45);
    EXPECT_EQ(d->nWrong[2], 40);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(ConstructDataSet, EmptyAndOversizedAndBadSkip) {
  auto empty = EngineCall([] {
    const double y = 1, n = 1;
    uint32_t format = 0;
    DataSet* d = ConstructDataSet(0, 1, nullptr, &y, &n, nullptr, nullptr, "data matrix", &format);
    // Without rows there is no count above its trials and no fraction to rule out format 3, so the
    // guess ends there. A null x is accepted because nothing is read from it.
    EXPECT_EQ(format, 3u);
    EXPECT_EQ(d->nPoints, 0);
    EXPECT_EQ(d->x, nullptr);
    EXPECT_EQ(d->nRight, nullptr);
    EXPECT_EQ(d->nWrong, nullptr);
  });
  EXPECT_FALSE(empty.failed) << empty.error;

  // 65536 rows do not fit the 16-bit block count: refused rather than cut to 0 blocks.
  std::vector<double> ones(65536, 1.0);
  auto big = EngineCall([&] {
    uint32_t format = 3;
    ConstructDataSet(65536, 1, ones.data(), nullptr, ones.data(), ones.data(), nullptr,
                     "DATA fields of preference string", &format);
  });
  EXPECT_TRUE(big.failed);
  EXPECT_EQ(big.error, "error in DATA fields of preference string: too many blocks (at most 65535)");
  // The largest count that 16 bits hold, 65535, is still accepted, which pins the limit from both
  // sides.
  auto largest = EngineCall([&] {
    uint32_t format = 3;
    DataSet* d = ConstructDataSet(65535, 1, ones.data(), nullptr, ones.data(), ones.data(),
                                  nullptr, "data matrix", &format);
    EXPECT_EQ(d->nPoints, 65535);
  });
  EXPECT_FALSE(largest.failed) << largest.error;

  // A stride of 0 would read the same row over and over, so it is refused before any layout is
  // guessed.
  auto skip = EngineCall([] {
    const double v = 1;
    uint32_t format = 0;
    ConstructDataSet(1, 0, &v, &v, &v, nullptr, nullptr, "data matrix", &format);
  });
  EXPECT_TRUE(skip.failed);
  EXPECT_EQ(skip.error, "ConstructDataSet() called with rowSkip < 1");
}

TEST(CollateData, SortsAndMergesEqualStimulusValues) {
  auto r = EngineCall([] {
    // The rows at x = 1 are the first and the last: 3 + 1 right and 1 + 3 wrong give 4 and 4.
    DataSet* d = MakeData({1, 2, 1}, {3, 2, 1}, {1, 2, 3});
    DataSet out{};
    CollateData(&out, d, nullptr);
    ASSERT_EQ(out.nPoints, 2);
    EXPECT_EQ(out.x[0], 1);
    EXPECT_EQ(out.nRight[0], 4);
    EXPECT_EQ(out.nWrong[0], 4);
    EXPECT_EQ(out.x[1], 2);
    EXPECT_EQ(out.nRight[1], 2);
    EXPECT_EQ(out.nWrong[1], 2);
    // The source is left as it was.
    EXPECT_EQ(d->nPoints, 3);
    EXPECT_EQ(d->x[2], 1);
    DisposeDataSet(&out);

    // In place: the old arrays are released, nothing leaks.
    CollateData(d, d, nullptr);
    EXPECT_EQ(d->nPoints, 2);
    EXPECT_EQ(d->nRight[0], 4);
    DisposeDataSet(d);
    Destroy(d);
    EXPECT_FALSE(ReportBlocks());
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// The weights are rewritten in place, in the sorted order of the merged blocks. The two blocks at
// x = 3 have 2 + 2 = 4 and 5 + 1 = 6 trials, so their weights count 4 to 6. After merging only the
// first nPoints entries correspond to blocks.
TEST(CollateData, WeightsBecomeTrialWeightedMeans) {
  auto r = EngineCall([] {
    DataSet* d = MakeData({3, 1, 3, 2}, {2, 1, 5, 1}, {2, 0, 1, 1});
    double weights[4] = {0.5, 0.1, 0.8, 0.3};
    CollateData(d, d, weights);
    ASSERT_EQ(d->nPoints, 3);
    EXPECT_EQ(d->x[2], 3);
    EXPECT_EQ(d->nRight[2], 7);
    EXPECT_EQ(d->nWrong[2], 3);
    EXPECT_DOUBLE_EQ(weights[0], 0.1);
    EXPECT_DOUBLE_EQ(weights[1], 0.3);
    EXPECT_DOUBLE_EQ(weights[2], (4 * 0.5 + 6 * 0.8) / 10);  // 0.68
    DisposeDataSet(d);
    Destroy(d);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(CollateData, WithoutStimulusValuesOrBlocksNothingMoves) {
  auto r = EngineCall([] {
    // NaN stimulus values are neither sorted nor merged, although both rows hold the same one: two
    // blocks stay two, in their order.
    DataSet* d = MakeData({NaN, NaN}, {1, 2}, {3, 4});
    DataSet out{};
    CollateData(&out, d, nullptr);
    ASSERT_EQ(out.nPoints, 2);
    // The result has arrays of its own even when nothing moves, so disposing of it leaves the
    // source intact.
    EXPECT_NE(out.x, d->x);
    EXPECT_EQ(out.nRight[1], 2);
    EXPECT_EQ(out.nWrong[0], 3);
    DisposeDataSet(&out);
    DataSet empty{}, target{};
    CollateData(&target, &empty, nullptr);
    EXPECT_EQ(target.nPoints, 0);
    EXPECT_EQ(target.x, nullptr);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(DataSet, DuplicateAndDispose) {
  auto r = EngineCall([] {
    DataSet* d = MakeData({1, 2}, {3, 4}, {5, 6});
    DataSet copy{};
    DuplicateDataSet(&copy, d);
    ASSERT_EQ(copy.nPoints, 2);
    EXPECT_NE(copy.nRight, d->nRight);
    EXPECT_EQ(copy.nWrong[1], 6);
    // Disposal also resets the count and the pointers, so a disposed data set reads as an empty
    // one. A null data set is accepted too.
    DisposeDataSet(&copy);
    EXPECT_EQ(copy.nPoints, 0);
    EXPECT_EQ(copy.x, nullptr);
    DisposeDataSet(nullptr);
    DisposeDataSet(d);
    Destroy(d);
    EXPECT_FALSE(ReportBlocks());
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// The order holds zero-based row indices as doubles, so {1, 0} writes the second block first. In
// format 1 that block, with 1 right and 3 wrong, becomes y = 1/4 = 0.25 and n = 4; format 2 writes
// 1 and 3, format 3 writes 1 and 4.
TEST(ExportDataSet, WritesTheUserLayoutInTheGivenRowOrder) {
  struct Row {
    uint32_t format;
    std::vector<double> values;  // column-major 2 x 3
  } rows[] = {
      {1, {2, 1, 0.25, 0.5, 4, 8}},
      {2, {2, 1, 1, 4, 3, 4}},
      {3, {2, 1, 1, 4, 4, 8}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    auto r = EngineCall([&] {
      DataSet* d = MakeData({1, 2}, {4, 1}, {4, 3});
      // The matrix starts with another shape, so the size checks below show that ExportDataSet()
      // sets the 2 x 3 shape itself.
      matrix* m = m_new(nullptr, 1, 5);
      const double order[2] = {1, 0};
      ExportDataSet(d, m, order, row.format);
      ASSERT_EQ(m_getsize(m, 1), 2);
      ASSERT_EQ(m_getsize(m, 2), 3);
      for (int k = 0; k < 6; k++) EXPECT_EQ(m->data[k], row.values[k]) << k;
    });
    EXPECT_FALSE(r.failed) << r.error;
  }
  auto bad = EngineCall([] {
    DataSet* d = MakeData({1, 2}, {4, 1}, {4, 3});
    // With two blocks the valid indices are 0 and 1, so 2 is the first one out of range.
    const double order[2] = {1, 2};
    ExportDataSet(d, m_new(nullptr, 1, 1), order, 2);
  });
  EXPECT_TRUE(bad.failed);
  EXPECT_EQ(bad.error, "ExportDataSet() received row 2 of 2");
}

}  // namespace
}  // namespace kelvora::fittest
