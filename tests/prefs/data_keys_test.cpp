// Data input: the data argument, a DATA matrix written as text, the column entries, their
// precedence and warnings, and the layout option.
#include <gtest/gtest.h>

#include <functional>

#include "prefs_support.h"

namespace kelvora::prefstest {
namespace {

class DataKeysTest : public PrefsTest {};

// Ten blocks x = 1..10 with 10 trials, k of them correct at block k (XRN layout).
DataArg TenBlocks() {
  DataArg d;
  d.rows = 10;
  // Writes column after column: ten x values, ten counts of correct trials, then ten times 10.
  // Block 3 thus reads x = 3 at index 2, right = 3 at index 12 and trials = 10 at index 22.
  for (int c = 0; c < 3; c++)
    for (int i = 1; i <= 10; i++) d.values.push_back(c == 0 ? i : c == 1 ? i : 10);
  return d;
}

// One combination of sources with the blocks that must result. Without a data argument the
// preference text has to supply the data.
struct DataRow {
  const char* name;
  std::string prefs;
  std::optional<DataArg> data;
  std::vector<double> x, right, wrong;  // expected blocks
  std::vector<std::string> warnings;
  uint32_t format;  // layout afterwards
};

// The data argument comes first, then a DATA matrix, then the DATA_ columns; a losing source is
// reported by a warning, not an error. Proportions become counts: the row "1 0.5 20" gives 0.5 *
// 20 = 10 right and 10 wrong, and "2 0.75 20" gives 15 and 5.
TEST_F(DataKeysTest, SourcesAndTheirPrecedence) {
  const std::string ignoredText = "the data matrix in the preference string will be ignored";
  const std::string ignoredColumns =
      "data given by #DATA_... fields of preference string will be ignored";
  const std::vector<double> tenX = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<double> tenR = tenX;
  // Trials minus correct ones: block 1 has 10 - 1 = 9 wrong, block 10 has none.
  const std::vector<double> tenW = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  DataArg strided;  // rows two apart: x, r, n of block i at 2i, 2i + 6, 2i + 12
  // The -1 fillers sit at the odd indexes a reader must step over. Block 1 takes indexes 2, 8 and
  // 14, that is x = 2, 5 right out of 10, hence 5 wrong.
  strided.values = {1, -1, 2, -1, 3, -1, 4, -1, 5, -1, 6, -1, 10, -1, 10, -1, 10, -1};
  strided.rows = 3;
  strided.rowStep = 2;
  const DataRow rows[] = {
      {"the data argument beats a DATA entry", "#MATRIX_FORMAT XRN\n#DATA 1 2 3", TenBlocks(),
       tenX, tenR, tenW, {ignoredText}, 3},
      {"the data argument beats column entries", "#MATRIX_FORMAT xrn\n#DATA_X 1\n#DATA_N 3",
       TenBlocks(), tenX, tenR, tenW, {ignoredColumns}, 3},
      {"all three sources", "#MATRIX_FORMAT XRN\n#DATA 1 2 3\n#DATA_X 1\n#DATA_N 3",
       TenBlocks(), tenX, tenR, tenW, {ignoredText, ignoredColumns}, 3},
      {"the later of two DATA entries", "#DATA 1 1 5\n#data 2 3 4\n5 1 2", std::nullopt,
       {2, 5}, {3, 1}, {1, 1}, {"one or more data matrices in the preference string will be ignored"},
       3},
      {"DATA beats column entries", "#DATA [1 0.5 20; 2 0.75 20]\n#DATA_X 1 2\n#DATA_N 3 3",
       std::nullopt, {1, 2}, {10, 15}, {10, 5}, {ignoredColumns}, 1},
      {"x, y and n columns", "#DATA_X 1 2 3\n#DATA_Y .5 .75 .9\n#DATA_N 20 20 20", std::nullopt,
       {1, 2, 3}, {10, 15, 18}, {10, 5, 2}, {}, 1},
      {"right and wrong columns with their layout",
       "#DATA_X 1 2\n#DATA_RIGHT 3 4\n#DATA_WRONG 5 6\n#MATRIX_FORMAT XRW", std::nullopt,
       {1, 2}, {3, 4}, {5, 6}, {}, 2},
      {"right and trials columns", "#DATA_X 1 2\n#DATA_RIGHT 3 4\n#DATA_N 5 6\n#MATRIX_FORMAT XRN",
       std::nullopt, {1, 2}, {3, 4}, {2, 2}, {}, 3},
      {"an empty DATA entry is no source", "#DATA\n#DATA_X 1\n#DATA_Y 0.5\n#DATA_N 4",
       std::nullopt, {1}, {2}, {2}, {}, 1},
      {"the second and third argument columns follow the layout", "#MATRIX_FORMAT XRW",
       DataArg{{1, 2, 3, 4}, 1, 1, 0, 3}, {1}, {2}, {3}, {}, 2},
      {"rows read with the argument's step", "#MATRIX_FORMAT XRN", strided, {1, 2, 3},
       {4, 5, 6}, {6, 5, 4}, {}, 3},
  };
  for (const DataRow& row : rows) {
    SCOPED_TRACE(row.name);
    Outcome o = RunPrefs(row.prefs, row.data);
    ASSERT_FALSE(o.failed) << o.error;
    EXPECT_EQ(o.nPoints, row.x.size());
    EXPECT_EQ(o.x, row.x);
    EXPECT_EQ(o.right, row.right);
    EXPECT_EQ(o.wrong, row.wrong);
    // Compares the whole list, so a surplus, missing or reordered warning fails too.
    EXPECT_EQ(o.warnings, row.warnings);
    EXPECT_EQ(o.dataFormat, row.format);
  }
}

// One refused input and the full message expected.
struct DataErrorRow {
  const char* name;
  std::string prefs;
  std::optional<DataArg> data;
  std::string error;
};

// Messages name the source at fault: "data matrix" for the argument and the DATA entry, "DATA
// fields of preference string" for the columns. In "1 2;;x" the gap between the semicolons counts
// as an entry, which makes the x entry #4.
TEST_F(DataKeysTest, RejectedData) {
  // Begins with the closing quote, so each row adds just the opening part and the rejected word.
  const std::string layouts = "\". Acceptable values are:\n\tXYN\n\tXRW\n\tXRN";
  DataArg fourColumns{{1, 2, 3, 4, 5, 6, 7, 8}, 2, 1, 0, 4};
  // Twelve values as 2 by 3 by 2: the column count is right, so the third dimension alone can
  // cause the refusal.
  DataArg threeDimensional{std::vector<double>(12, 1.0), 2, 1, 0, 3, 2};
  const DataErrorRow rows[] = {
      {"no data at all", "#RUNS 0", std::nullopt, "no data supplied!"},
      {"no batch and no data", "", std::nullopt, "no data supplied!"},
      {"a DATA entry of 10 numbers", "#DATA 1 2 3 4 5 6 7 8 9 10", std::nullopt,
       "if data are supplied as text, the matrix should have three columns"},
      {"mismatched columns", "#DATA_X 1 2 3 4 5\n#DATA_Y .1 .2 .3 .4\n#DATA_N 1 1 1 1 1",
       std::nullopt, "lengths of DATA fields are mismatched"},
      {"argument of four columns", "", fourColumns, "data matrix must have three columns"},
      {"argument of three dimensions", "", threeDimensional,
       "data matrix must be two-dimensional"},
      {"abbreviated layout", "#MATRIX_FORMAT XR", std::nullopt,
       "Unrecognized MATRIX_FORMAT \"XR" + layouts},
      {"empty layout", "#MATRIX_FORMAT", std::nullopt, "Unrecognized MATRIX_FORMAT \"" + layouts},
      {"bad number in DATA", "#DATA 1 x 3", std::nullopt,
       "Bad numeric format in entry #2 of data matrix"},
      {"bad number in a column", "#DATA_X 1 2\n#DATA_N 1 2;;x", std::nullopt,
       "Bad numeric format in entry #4 of DATA_N"},
      {"the text matrix named in data errors", "#DATA 1 -0.5 20", std::nullopt,
       "error in data matrix: illegal negative values"},
      {"the columns named in data errors", "#DATA_X 1\n#DATA_Y -0.5\n#DATA_N 20", std::nullopt,
       "error in DATA fields of preference string: illegal negative values"},
      {"the argument named in data errors", "", DataArg{{1, 0.5, 0}, 1},
       "error in data matrix: number of observations < 1 at one or more points"},
      // Without MATRIX_FORMAT the layout is guessed, and only x, y and n allow a guess.
      {"right and wrong without a layout", "#DATA_X 1 2\n#DATA_RIGHT 3 4\n#DATA_WRONG 5 6",
       std::nullopt, "for ConstructDataSet() to guess format, data must be supplied in x,y and n"},
  };
  for (const DataErrorRow& row : rows) {
    SCOPED_TRACE(row.name);
    Outcome o = RunPrefs(row.prefs, row.data);
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.error, row.error);
  }
}

// Checks the number recorded for each layout: 1 for XYN, 2 for XRW, 3 for XRN.
TEST_F(DataKeysTest, LayoutWordsFoldCase) {
  struct Row {
    std::string word;
    uint32_t format;
  };
  const Row rows[] = {{"XYN", 1}, {"xrw", 2}, {"xrn", 3}, {"XrN", 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    // The same single block serves all layouts, since the test looks at the recorded layout and
    // not at the counts.
    Outcome o = RunPrefs("#MATRIX_FORMAT " + row.word, DataArg{{1, 2, 4}, 1});
    ASSERT_FALSE(o.failed) << o.error;
    EXPECT_EQ(o.dataFormat, row.format);
  }
}

}  // namespace
}  // namespace kelvora::prefstest
