// Tables and options a study refuses: one message naming the table, row and column, and no
// tables at all.
#include <gtest/gtest.h>

#include <cmath>

#include "study_support.h"

namespace kelvora::study {
namespace {

// Each case appends its rows to the header, runs a study on the text and compares the whole
// message. Rows count from 1 below the header and byte positions from 1 within the cell: three
// bytes precede the 0xE9 in "Jos\xE9", so it is at position 4. A group without trials is reported
// at its first row, here row 1 of s1, although s2 has a trial.
TEST(BadTables, AreRefusedWithTheirRowAndColumn) {
  const char kHeader[] = "subject,level,response,k,n\n";
  struct Case {
    std::string rows;  // below kHeader
    // Both layouts share one header, so the flag decides which columns the options name: k and n
    // for blocks of trials, response for single trials.
    bool blocks;       // --correct k --trials n, else --correct response
    // The complete error text; t.csv is the source name under which these texts are run.
    std::string message;
  } cases[] = {
      {"s1,1,1,1,2\ns1,x2,1,1,2\n", false,
       "t.csv: row 2, column \"level\": \"x2\" is not a number"},
      {"s1,,1,1,2\n", false, "t.csv: row 1, column \"level\" is empty"},
      {"s1,Inf,1,1,2\n", false, "t.csv: row 1, column \"level\": \"Inf\" is not a finite number"},
      {"s1,1,1,1,2\ns1,2,maybe,1,2\n", false,
       "t.csv: row 2, column \"response\": \"maybe\" is not the outcome of a trial (1/0, "
       "true/false, yes/no, correct/incorrect)"},
      {"s1,1,1,1.5,2\n", true,
       "t.csv: row 1, column \"k\": \"1.5\" is not a count (a whole number, 0 or more)"},
      {"s1,1,1,-1,2\n", true,
       "t.csv: row 1, column \"k\": \"-1\" is not a count (a whole number, 0 or more)"},
      {"s1,1,1,1,ten\n", true, "t.csv: row 1, column \"n\": \"ten\" is not a number"},
      {"s1,1,1,1,2\ns1,2,1,12,10\n", true,
       "t.csv: row 2, column \"k\": 12 correct is more than the 10 trials of column \"n\""},
      {"s1,1,1,1,2\n,2,1,1,2\n", true,
       "t.csv: row 2, column \"subject\" is empty: every row needs a value of each grouping "
       "column"},
      {"s1,1,1,0,0\ns1,2,1,0,0\ns2,1,1,1,1\n", true,
       "t.csv: row 1, column \"n\": the group of this row has no trials"},
      {"", false, "t.csv: the table has no rows below the header"},
      // Latin-1 (a lone 0xE9), an overlong slash, a UTF-16 surrogate, a cut sequence.
      {"s1,1,1,1,2\nJos\xE9,2,1,1,2\n", false,
       "t.csv: row 2, column \"subject\" is not UTF-8 text (byte 0xE9 at position 4): save "
       "the table as UTF-8"},
      {"\xC0\xAF,1,1,1,2\n", false,
       "t.csv: row 1, column \"subject\" is not UTF-8 text (byte 0xC0 at position 1): save "
       "the table as UTF-8"},
      {"a\xED\xA0\x80,1,1,1,2\n", false,
       "t.csv: row 1, column \"subject\" is not UTF-8 text (byte 0xED at position 2): save "
       "the table as UTF-8"},
      {"s1,1,1,1,2\ns2,2,1,1,\xE2\x82\n", true,
       "t.csv: row 2, column \"n\" is not UTF-8 text (byte 0xE2 at position 1): save the "
       "table as UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    Options o;
    o.x = "level";
    o.correct = c.blocks ? "k" : "response";
    if (c.blocks) o.trials = "n";
    o.by = {"subject"};
    // A given seed keeps the options the same from run to run, so the table is the only thing that
    // varies between cases.
    o.prefs = "#random_seed 1";
    const StudyResult r = testing::RunOnText(kHeader + c.rows, o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.message);
    // Looks at the columns and not the rows, since a refused study must not even leave the
    // headings of a table.
    EXPECT_TRUE(r.groups.empty() && r.params.columns.empty() && r.fits.columns.empty());
  }
}

// Covers what can be refused from the header and options alone; the data rows are valid. Column
// names are matched with their case, so "Level" does not serve as "level". A grouping column may
// not share a name with a result column, because both would stand in the same output table.
TEST(BadTables, MissingOrAmbiguousColumnsAndRefusedOptions) {
  struct Case {
    std::string table;
    // Empty means the study is not grouped.
    std::string by;
    std::string prefs;
    // Empty means that the wording is not pinned, only that the error names RANDOM_SEED.
    std::string message;
  } cases[] = {
      {"level,response\n1,1\n", "subject", "",
       "t.csv: no column \"subject\" (the columns are: level, response)"},
      {"Level,response\n1,1\n", "", "",
       "t.csv: no column \"level\" (the columns are: Level, response)"},
      {"level,response,level\n1,1,2\n", "", "", "t.csv: the header has 2 columns named \"level\""},
      {"level,response,cut\n1,1,a\n", "cut", "",
       "the grouping column \"cut\" has the name of a column of the results: rename it in the "
       "table"},
      {"level,response,quant_1\n1,1,a\n", "quant_1", "",
       "the grouping column \"quant_1\" has the name of a column of the results: rename it in "
       "the table"},
      {"level,response\n1,1\n", "", "#runs 10\n#data 1 2 3",
       "#DATA cannot be used in a study: the table gives the data and the study writes the "
       "results"},
      {"level,response\n1,1\n", "", "#matrix_format xyn",
       "#MATRIX_FORMAT cannot be used in a study: the table gives the data and the study "
       "writes the results"},
      {"level,response\n1,1\n", "", "#write_th_lims tl",
       "#WRITE_TH_LIMS cannot be used in a study: the table gives the data and the study "
       "writes the results"},
      {"level,response\n1,1\n", "", "#random_seed 1.5",
       "RANDOM_SEED must be a whole number from 0 to 2147483647"},
      {"level,response\n1,1\n", "", "#random_seed abc", ""},  // the engine's own message
      {"level,r\xE9ponse\n1,1\n", "", "",
       "t.csv: the header's column 2 is not UTF-8 text (byte 0xE9 at position 2): save the "
       "table as UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table + c.prefs);
    Options o;
    o.x = "level";
    o.correct = "response";
    // The list stays empty for an ungrouped case; a list holding "" would ask for a column with an
    // empty name.
    if (!c.by.empty()) o.by = {c.by};
    o.prefs = c.prefs;
    const StudyResult r = testing::RunOnText(c.table, o);
    EXPECT_FALSE(r.ok);
    if (c.message.empty())
      EXPECT_NE(r.error.find("RANDOM_SEED"), std::string::npos) << r.error;
    else
      EXPECT_EQ(r.error, c.message);
  }
}

// Columns handed over in memory pass through the same checks as a parsed file, and the input's
// source takes the place of the file name. The steps change one input and one options object in
// turn, so later steps inherit what earlier ones left.
TEST(BadTables, InMemoryColumnsAreNamedTheSameWay) {
  StudyInput input;
  input.source = "data frame";
  input.table.columns = {Column::Texts("g", {"a", "a"}), Column::Numbers("x", {1, 2}),
                         Column::Numbers("k", {3, 2.5}), Column::Numbers("n", {4, 4})};
  Options o;
  o.x = "x";
  o.correct = "k";
  o.trials = "n";
  o.by = {"g"};
  StudyResult r = RunStudy(input, o);
  EXPECT_EQ(r.error,
            "data frame: row 2, column \"k\": \"2.5\" is not a count (a whole number, 0 or more)");
  // Leaves n with one value beside two in g. k still holds 2.5, so the expected message also shows
  // that column lengths are compared before counts are checked.
  input.table.columns[3].numbers.pop_back();
  r = RunStudy(input, o);
  EXPECT_EQ(r.error, "data frame: column \"n\" has 1 rows, column \"g\" has 2");
  // The columns are still uneven here, so the repeated name has to be noticed before the table is
  // examined.
  o.by = {"g", "g"};
  EXPECT_EQ(RunStudy(input, o).error, "the grouping column \"g\" is named twice");

  // Keys that a data frame holds as missing, or as bytes that are not UTF-8.
  input.table.columns = {Column::Numbers("g", {1, std::nan("")}), Column::Numbers("x", {1, 2}),
                         Column::Numbers("k", {3, 2}), Column::Numbers("n", {4, 4}),
                         Column::Texts("t", {"a", "\xFF"})};
  // A NaN in a numeric grouping column counts as a missing key. The bad byte in t goes unreported
  // because t is not a grouping column yet.
  o.by = {"g"};
  EXPECT_EQ(RunStudy(input, o).error,
            "data frame: row 2, column \"g\" is missing: every row needs a value of each "
            "grouping column");
  // Now t supplies the keys, and its second value is a byte that can never occur in UTF-8.
  o.by = {"t"};
  EXPECT_EQ(RunStudy(input, o).error,
            "data frame: row 2, column \"t\" is not UTF-8 text (byte 0xFF at position 1): save "
            "the table as UTF-8");
  // g still has its missing key, but the error is about the option: x is a column of the table,
  // yet pairs can only be restricted by a column that forms groups.
  o.by = {"g"};
  o.compareWithin = {"x"};
  EXPECT_EQ(RunStudy(input, o).error,
            "cannot compare within \"x\": it is not a grouping column");
}

}  // namespace
}  // namespace kelvora::study
