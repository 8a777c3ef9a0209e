// Reading tables and writing numbers: what a scientist's files hold must come through whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "study/csv_reader.h"
#include "study/output.h"
#include "study/values.h"

namespace kelvora::study {
namespace {

// EXPECT is used because gtest's ASSERT macros cannot return from a function with a result. A
// refused text is therefore reported, yet the caller still gets a table, so assert its row count
// before indexing cells.
Table Parse(const std::string& text, char separator = ',') {
  Table t;
  std::string error;
  EXPECT_TRUE(ParseDelimited(text, separator, "t.csv", &t, &error)) << error;
  return t;
}

TEST(CsvReader, QuotedFieldsLineEndingsAndByteOrderMark) {
  // A hex escape swallows every hex digit after it: \xBF ends here only because "n" is not one. A
  // first column name starting with a to f would need the literal split.
  const Table t = Parse(
      "\xEF\xBB\xBFname,note\r\n"
      "\"Smith, J.\",\"said \"\"hi\"\"\"\r\n"
      "\n"
      "b,\"two\nlines\"\n"
      "\"\",last");
  ASSERT_EQ(t.columns.size(), 2u);
  EXPECT_EQ(t.columns[0].name, "name");  // the byte-order mark is not part of the name
  // The last record counts although no newline ends it, and its quoted empty field still holds a
  // place.
  ASSERT_EQ(t.rows(), 3u);               // the blank line is no row
  EXPECT_EQ(t.columns[0].texts[0], "Smith, J.");
  EXPECT_EQ(t.columns[1].texts[0], "said \"hi\"");
  EXPECT_EQ(t.columns[1].texts[1], "two\nlines");
  EXPECT_EQ(t.columns[0].texts[2], "");
  EXPECT_EQ(t.columns[1].texts[2], "last");
}

TEST(CsvReader, TextOfEveryLengthOfUtf8CharacterIsKept) {
  // é (2 bytes), € (3), 𝄞 (4), and the last code point, U+10FFFF.
  const std::string names = "Jos\xC3\xA9,\xE2\x82\xAC,\xF0\x9D\x84\x9E,\xF4\x8F\xBF\xBF";
  const Table t = Parse("a,b,c,d\n" + names + "\n");
  ASSERT_EQ(t.rows(), 1u);
  // Joining the four cells with commas rebuilds the input line, so one comparison checks every
  // byte.
  EXPECT_EQ(t.columns[0].texts[0] + "," + t.columns[1].texts[0] + "," + t.columns[2].texts[0] +
                "," + t.columns[3].texts[0],
            names);
}

TEST(CsvReader, TabSeparatedKeepsCommas) {
  // The separator matters: split at commas, the header would be one field and the row two, and the
  // table would be refused.
  const Table t = Parse("a\tb\n1,5\tx y\n", SeparatorFor("data.tsv"));
  EXPECT_EQ(SeparatorFor("data.csv"), ',');
  ASSERT_EQ(t.rows(), 1u);
  EXPECT_EQ(t.columns[0].texts[0], "1,5");
  EXPECT_EQ(t.columns[1].texts[0], "x y");
}

TEST(CsvReader, MalformedTablesAreRefusedWithTheirRow) {
  struct Case {
    const char* text;
    // Compared whole, so any rewording must be repeated here. Rows are counted from 1 after the
    // header: the lone "3" on the third line is row 2.
    const char* message;
  } cases[] = {
      {"", "t.csv: no header row (the table is empty)"},
      {"\n\n", "t.csv: no header row (the table is empty)"},
      {"1,2,0.5\n3,4,1\n", "t.csv: no header row (the first row holds only numbers)"},
      {"a,b\n1,2\n3\n", "t.csv: row 2 has 1 fields, the header has 2"},
      {"a,b\n1,\"2\n", "t.csv: row 1: a quoted field is not closed"},
      {"a,b\n1,\"2\"x\n", "t.csv: row 1: text after the closing quote of a field"},
  };
  for (const Case& c : cases) {
    Table t;
    std::string error;
    EXPECT_FALSE(ParseDelimited(c.text, ',', "t.csv", &t, &error)) << c.text;
    EXPECT_EQ(error, c.message);
    // A refusal leaves no columns behind, even when good rows came before the bad one.
    EXPECT_TRUE(t.columns.empty());
  }
}

TEST(Values, NumbersAndOutcomes) {
  double v = 0;
  for (const char* text : {"1.5", " 1.5 ", "+1.5", "15e-1", "0.15E1"}) {
    EXPECT_TRUE(ParseNumber(text, &v)) << text;
    EXPECT_EQ(v, 1.5) << text;
  }
  // strtod would accept "0x10", "infinity" and "nan(1)", so the rule here is narrower. "1e999"
  // overflows and is refused, though infinity written as "-Inf" is accepted.
  for (const char* text : {"", "abc", "1.5x", "1,5", "0x10", "infinity", "nan(1)", "--1", "1e999"})
    EXPECT_FALSE(ParseNumber(text, &v)) << text;
  EXPECT_TRUE(ParseNumber("-Inf", &v) && v == -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(ParseNumber("NaN", &v) && std::isnan(v));

  bool correct = false;
  for (const char* yes : {"1", "TRUE", "Yes", "correct", " 1.0 "}) {
    EXPECT_TRUE(ParseOutcome(yes, &correct) && correct) << yes;
  }
  for (const char* no : {"0", "false", "NO", "Incorrect"}) {
    EXPECT_TRUE(ParseOutcome(no, &correct) && !correct) << no;
  }
  // Numbers count only when they equal 0 or 1: " 1.0 " passes above, while "0.5" and "2" do not.
  for (const char* bad : {"2", "y", "", "0.5", "wrong"})
    EXPECT_FALSE(ParseOutcome(bad, &correct)) << bad;
}

TEST(FormatNumber, ShortestTextThatReadsBack) {
  EXPECT_EQ(FormatNumber(0.1), "0.1");
  EXPECT_EQ(FormatNumber(1e-300), "1e-300");
  EXPECT_EQ(FormatNumber(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(FormatNumber(std::numeric_limits<double>::infinity()), "Inf");
  EXPECT_EQ(FormatNumber(-std::numeric_limits<double>::infinity()), "-Inf");
  // Many awkward doubles survive the round trip through text, read by the C library.
  unsigned state = 12345;
  for (int i = 0; i < 2000; ++i) {
    state = state * 1103515245u + 12345u;
    // The fraction state / 2^32 lies in [0, 1) and the exponent in -100 to 99, so each v is
    // positive, finite and normal. The remainder is cast before 100 is subtracted, since unsigned
    // arithmetic would wrap below zero.
    const double v = std::ldexp(1.0 + state / 4294967296.0, static_cast<int>(state % 200) - 100);
    const std::string text = FormatNumber(v);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    // A double needs at most 24 characters: sign, 17 digits, point and an exponent such as e-308.
    EXPECT_LE(text.size(), 24u);
  }
}

TEST(CsvWriter, QuotesOnlyWhatNeedsIt) {
  Table t;
  t.columns = {Column::Texts("name", {"plain", "a,b", "say \"x\"", " padded"}),
               Column::Numbers("v", {1, 0.5, std::numeric_limits<double>::quiet_NaN(), -2}),
               Column::Booleans("ok", {true, false, true, false})};
  std::ostringstream out;
  WriteCsv(out, t);
  EXPECT_EQ(out.str(),
            "name,v,ok\n"
            "plain,1,true\n"
            "\"a,b\",0.5,false\n"
            "\"say \"\"x\"\"\",NaN,true\n"
            "\" padded\",-2,false\n");
  // What the writer quotes, the reader gives back.
  const Table back = Parse(out.str());
  EXPECT_EQ(back.columns[0].texts, t.columns[0].texts);
}

}  // namespace
}  // namespace kelvora::study
