// The batch text format: finding entries, cutting out values, walking identifiers, reading
// values, loading files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/embedded/embedded.h"
#include "prefs/batch.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"
#include "prefs_support.h"

namespace kelvora::prefstest {
namespace {

// A batch over a registered copy of the text (null for blank text).
Batch* Make(const std::string& text) {
  // The block is one byte longer than the text, so blank input of size 0 still asks for a block.
  // The extra byte is not counted in the length handed to BatchString, which must go by that
  // length and not look for a terminator.
  char* copy = New<char>(static_cast<uint32_t>(text.size() + 1));
  std::memcpy(copy, text.data(), text.size());
  // Passing true hands the copy over to the batch: DisposeBatch frees it later, and when the text
  // is blank and null comes back, BatchString has already freed it. Callers therefore never free
  // the copy themselves.
  return BatchString(copy, static_cast<uint32_t>(text.size()), true);
}

class BatchTest : public PrefsTest {};

// Blank input is not an error: the run must succeed, return null and leave no registered block
// behind. The third text holds all six characters that isspace accepts in the C locale.
TEST_F(BatchTest, BlankTextMakesNoBatch) {
  for (const std::string text : {"", " ", " \t\r\n\v\f "}) {
    // Starts false, so a run that stops before the assignment cannot pass the check below.
    bool isNull = false;
    auto r = embedded::run([&] {
      TabulaRasa();
      // embedded::run hands back failure and error text, so other results leave the lambda through
      // captured variables such as this one.
      isNull = Make(text) == nullptr;
      EXPECT_FALSE(ReportBlocks()) << "the text of a refused batch must be freed";
    });
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_TRUE(isNull) << "text \"" << text << "\"";
  }
}

// Ownership is fixed when the batch is made, by the third argument of BatchString. Both batches
// hold the same four characters, so a difference in what stays registered can come from that flag
// alone.
TEST_F(BatchTest, DisposeFreesOwnedTextOnly) {
  auto r = embedded::run([&] {
    TabulaRasa();
    Batch* owned = Make("#A 1");
    EXPECT_EQ(DisposeBatch(owned), 0);
    EXPECT_FALSE(ReportBlocks());
    // Four bytes with no room for a terminator, since the length is passed explicitly.
    char* text = New<char>(4);
    std::memcpy(text, "#A 1", 4);
    Batch* borrowed = BatchString(text, 4, false);
    EXPECT_EQ(DisposeBatch(borrowed), 0);
    EXPECT_EQ(text[0], '#');  // still registered and readable
    // The caller still owns the borrowed text and has to free it; without this the ReportBlocks
    // check on the next line would find it.
    Destroy(text);
    EXPECT_FALSE(ReportBlocks());
    // A null batch is reported through the return value -1 instead of a failed run.
    EXPECT_EQ(DisposeBatch(nullptr), -1);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// One lookup: the batch text, the name searched for without its #, the rule for repeated entries,
// and either the value or the error expected.
struct ValueRow {
  const char* name;
  std::string text;
  const char* key;
  int mode;
  const char* value;  // null: the lookup fails with `error`
  const char* error;
};

// A value runs from its name to the next line whose first non-blank character is #, with blanks
// trimmed at both ends but inner line breaks kept. So "#CUTS 20\n  50 80\n#RUNS 5" gives "20\n  50
// 80", while in "#CUTS 20 # 50" the second # stands in mid-line and stays part of the value.
TEST_F(BatchTest, FindVariableCutsOutValues) {
  const ValueRow rows[] = {
      {"value over two lines", "#CUTS 20\n  50 80\n#RUNS 5", "CUTS", kLast, "20\n  50 80", ""},
      {"# inside a line belongs to the value", "#CUTS 20 # 50\n#RUNS 5", "CUTS", kLast,
       "20 # 50", ""},
      {"empty value before the next entry", "#VERBOSE\n#RUNS 5", "VERBOSE", kLast, "", ""},
      {"empty value at the end", "#RUNS 5\n#VERBOSE", "VERBOSE", kLast, "", ""},
      {"comment line ends the value", "#CUTS 1 2\n# a comment\n#RUNS 3", "CUTS", kLast, "1 2",
       ""},
      {"indented entry and trailing blanks", "  \t#RUNS   5 \t\n\n", "RUNS", kLast, "5", ""},
      {"names without regard to case", "#cUtS 1", "CUTS", kLast, "1", ""},
      {"a longer name is another identifier", "#CUTSX 1", "CUTS", kLast, nullptr,
       "could not find #CUTS in batch file"},
      {"not at the start of a line", "x #RUNS 5", "RUNS", kLast, nullptr,
       "could not find #RUNS in batch file"},
      {"last occurrence", "#RUNS 5\n#RUNS 10", "RUNS", kLast, "10", ""},
      {"first occurrence", "#RUNS 5\n#RUNS 10", "RUNS", kFirst, "5", ""},
      {"every takes the first", "#RUNS 5\n#RUNS 10", "RUNS", kEvery, "5", ""},
      {"unique with one entry", "#RUNS 5\n#CUTS 1", "RUNS", kUnique, "5", ""},
      {"unique with two entries", "#RUNS 5\n#RUNS 10", "RUNS", kUnique, nullptr,
       "multiple occurences of #RUNS in batch file"},
      {"name at the very end", "#A 1\n#RUNS", "RUNS", kUnique, "", ""},
  };
  for (const ValueRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::string value;
    auto r = embedded::run([&] {
      TabulaRasa();
      Batch* b = Make(row.text);
      // A deliberately wrong start value: a lookup that forgot to set the length for an empty
      // value would yield 99 characters and fail the comparison.
      uint32_t length = 99;
      const char* v = FindVariableInBatch(b, row.key, &length, row.mode);
      // The value is delimited by its length, and it is copied before DisposeBatch because the
      // pointer may lead into the batch's own text. In the rows that expect an error the lookup
      // does not return, so this line is not reached.
      value.assign(v, length);
      DisposeBatch(b);
    });
    // Null and "" mean different things in the table: null expects a failed lookup, "" expects a
    // successful one with an empty value.
    if (row.value == nullptr) {
      EXPECT_TRUE(r.failed);
      EXPECT_EQ(r.error, row.error);
    } else {
      EXPECT_FALSE(r.failed) << r.error;
      EXPECT_EQ(value, row.value);
    }
  }
}

// A found position is the index just behind the name. In "#AB 1\n #ab\n#ABC 2" the first # is at
// 0, so AB ends at 3; the second # is at 7 and its name ends at 10; #ABC starts at 11 and ends at
// 15.
TEST_F(BatchTest, FindIdentifierPositionsAndLimits) {
  auto r = embedded::run([&] {
    TabulaRasa();
    Batch* b = Make("#AB 1\n #ab\n#ABC 2");
    EXPECT_EQ(FindIdentifierInBatch(b, 0, "AB"), 3);
    // Feeding the last result back in as the start continues the search behind that entry.
    EXPECT_EQ(FindIdentifierInBatch(b, 3, "AB"), 10);  // the second entry, case folded
    EXPECT_EQ(FindIdentifierInBatch(b, 10, "AB"), -1);  // #ABC is another name
    EXPECT_EQ(FindIdentifierInBatch(b, 0, "ABC"), 15);
    EXPECT_TRUE(IdentifierAppearsInBatch(b, "abc"));
    // A is a prefix of AB and ABC but not a whole name in the text, so it does not count as
    // present.
    EXPECT_FALSE(IdentifierAppearsInBatch(b, "A"));
    // Asking a null batch is allowed and answers no, which suits callers whose preference text was
    // blank.
    EXPECT_FALSE(IdentifierAppearsInBatch(nullptr, "A"));
    Batch* end = Make("#A 1\n#XY");
    // The name closes the text, so the position equals the length, 8. Such a result cannot serve
    // as the next start, as the call below shows.
    EXPECT_EQ(FindIdentifierInBatch(end, 0, "XY"), 8);  // the end of the text
    // A start equal to the length is already refused. The call has to stand last because the
    // failure ends the run.
    FindIdentifierInBatch(b, b->length, "AB");
  });
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.error, "FindIdentifierInBatch(): start-point exceeds end of file");
}

// One complete walk: the text, the rule for repeated names, the buffer size announced to
// NextIdentifier, and the pairs of name and value in the order they must come.
struct WalkRow {
  const char* name;
  std::string text;
  int mode;
  // May be smaller than the real array of 30 characters in the test, but must not be larger, as
  // NextIdentifier writes up to this size.
  uint32_t buffer;
  std::vector<std::pair<std::string, std::string>> entries;
  const char* error;  // empty: no error
};

// Names come back in upper case, and a # followed by a blank or a line end is skipped as a
// comment. With a buffer of 8, seven letters and the terminator fit, so "#ABCDEFGHIJK 1" gives the
// name ABCDEFG and the remaining "HIJK 1" becomes its value.
TEST_F(BatchTest, NextIdentifierWalksEntries) {
  // RUNS occurs twice in different case, so the modes can be told apart: kLast yields CUTS 1 then
  // RUNS 10, kFirst yields RUNS 5 then CUTS 1, kEvery yields all three, and kUnique fails.
  const std::string three = "#RUNS 5\n#CUTS 1\n#runs 10";
  const WalkRow rows[] = {
      {"last", three, kLast, 30, {{"CUTS", "1"}, {"RUNS", "10"}}, ""},
      {"first", three, kFirst, 30, {{"RUNS", "5"}, {"CUTS", "1"}}, ""},
      {"every", three, kEvery, 30, {{"RUNS", "5"}, {"CUTS", "1"}, {"RUNS", "10"}}, ""},
      {"unique", three, kUnique, 30, {}, "found multiple occurrences of \"RUNS\" in batch file"},
      {"comments and blank lines", "# note\n\n#a b\n#\n# \n  #C  d e \n", kLast, 30,
       {{"A", "b"}, {"C", "d e"}}, ""},
      {"a name longer than the buffer is cut", "#ABCDEFGHIJK 1", kLast, 8,
       {{"ABCDEFG", "HIJK 1"}}, ""},
      {"# in mid-line is no identifier", "#A 1 #B 2", kEvery, 30, {{"A", "1 #B 2"}}, ""},
      {"a lone # at the end", "#A 1\n#", kEvery, 30, {{"A", "1"}}, ""},
      {"a name at the very end, last", "#A 1\n#B", kLast, 30, {{"A", "1"}, {"B", ""}}, ""},
      {"a name at the very end, unique", "#A 1\n#B", kUnique, 30, {{"A", "1"}, {"B", ""}}, ""},
      {"no identifier at all", "1 2 3", kEvery, 30, {}, ""},
      {"buffer too small", "#A 1", kEvery, 1, {},
       "NextIdentifier(): buffer cannot be NULL, and buffer size must be at least 2"},
  };
  for (const WalkRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::pair<std::string, std::string>> got;
    auto r = embedded::run([&] {
      TabulaRasa();
      Batch* b = Make(row.text);
      char name[30];
      uint32_t length = 0;
      const char* v;
      // No position is passed in, so the walk remembers its place between calls; null marks the
      // end. The name and value are copied at once because the next call overwrites the name
      // buffer.
      while ((v = NextIdentifier(b, &length, name, row.buffer, row.mode)) != nullptr)
        got.emplace_back(name, std::string(v, length));
      // The call that ends the walk must also empty the name. In the row without any identifier
      // this is the first call, so the array holds nothing defined before it.
      EXPECT_STREQ(name, "");
      DisposeBatch(b);
    });
    // After an error the pairs collected so far are not compared; the message alone decides.
    if (row.error[0] != '\0') {
      EXPECT_TRUE(r.failed);
      EXPECT_EQ(r.error, row.error);
    } else {
      EXPECT_FALSE(r.failed) << r.error;
      // Compares the order as well as the contents, which is what separates kLast from kFirst.
      EXPECT_EQ(got, row.entries);
    }
  }
}

// Under kLast each earlier #RUNS has to be passed over because a later one exists. Doing that by
// one nested call per skipped entry would go 200000 levels deep, so the skipping must work as a
// loop.
TEST_F(BatchTest, ManyRepeatedEntriesDoNotExhaustTheStack) {
  std::string text;
  // Eight characters per entry make a text of about 1.6 million, far above the 8192 that
  // LoadBatchFromFile accepts; text given in memory is not held to that limit.
  for (int i = 0; i < 200000; i++) text += "#RUNS 1\n";
  text += "#RUNS 7";
  std::string value;
  auto r = embedded::run([&] {
    TabulaRasa();
    Batch* b = Make(text);
    char name[30];
    uint32_t length = 0;
    // The very first call must reach the final entry, so the value is 7 and the next call finds
    // nothing more.
    const char* v = NextIdentifier(b, &length, name, 30, kLast);
    value.assign(v, length);
    EXPECT_EQ(NextIdentifier(b, &length, name, 30, kLast), nullptr);
  });
  EXPECT_FALSE(r.failed) << r.error;
  EXPECT_EQ(value, "7");
}

// One word with its meaning. The shown text is what the error message quotes, which is not always
// the word as written.
struct BooleanRow {
  std::string value;
  int expected;  // 0 false, 1 true, -1 error
  const char* shown;
};

// Reading stops after five characters, folded to upper case. "falsehood" is therefore seen as
// FALSE and accepted, while "truely" is seen as TRUEL, which is not TRUE, and is quoted in that
// cut form.
TEST_F(BatchTest, ReadBoolean) {
  const BooleanRow rows[] = {
      {"TRUE", 1, ""},        {"true", 1, ""},        {"1", 1, ""},
      {"FALSE", 0, ""},       {"faLSe", 0, ""},       {"0", 0, ""},
      {"falsehood", 0, ""},   {"TRUEX", -1, "TRUEX"}, {"truely", -1, "TRUEL"},
      {"", -1, ""},           {"yes", -1, "YES"},     {"10", -1, "10"},
  };
  for (const BooleanRow& row : rows) {
    SCOPED_TRACE(row.value);
    bool got = false;
    auto r = embedded::run([&] {
      TabulaRasa();
      got = ReadBoolean(row.value.data(), static_cast<uint32_t>(row.value.size()), "VERBOSE");
    });
    // The value -1 marks rows that must fail; the message names the key passed as the third
    // argument.
    if (row.expected < 0) {
      EXPECT_TRUE(r.failed);
      EXPECT_EQ(r.error,
                std::string("Batch file error:\nVERBOSE must be \"TRUE\" (or 1) or \"FALSE\" "
                            "(or 0) - found illegal entry \"") +
                    row.shown + "\"");
    } else {
      EXPECT_FALSE(r.failed) << r.error;
      EXPECT_EQ(got, row.expected == 1);
    }
  }
  // Starts true, so the false checked below proves that the call returned and that a null value
  // reads as false.
  bool nullValue = true;
  embedded::run([&] { nullValue = ReadBoolean(nullptr, 0, "VERBOSE"); });
  EXPECT_FALSE(nullValue);
}

// One list of numbers with the limits on its count and either the numbers or the error expected.
struct NumbersRow {
  const char* name;
  std::string value;
  // With 0 and 0 the count is not checked. Equal limits demand an exact count and change the
  // wording of the message, including the singular for 1.
  uint32_t lo, hi;
  std::vector<double> expected;
  const char* error;
};

// Brackets need not match, and commas, semicolons, blanks and line breaks all separate numbers.
// Entries are counted from 1 in errors, so in "20 # 50" the # is entry #2. The limits themselves
// are checked too: 3 and 2 fail whatever the value holds.
TEST_F(BatchTest, ReadDoubles) {
  const NumbersRow rows[] = {
      {"plain list", "1 2 3", 0, 0, {1, 2, 3}, ""},
      {"brackets, commas and semicolons", "[1, 2; 3]", 0, 0, {1, 2, 3}, ""},
      {"unmatched brackets", "{1 2 3)", 0, 0, {1, 2, 3}, ""},
      {"blanks before the closing bracket", "( 1 2 )", 0, 0, {1, 2}, ""},
      {"over lines", "20\n 50 80", 0, 0, {20, 50, 80}, ""},
      {"special words and fractions", "1/4 inf -Inf", 0, 0, {0.25, kInf, -kInf}, ""},
      {"empty", "", 0, 0, {}, ""},
      {"only brackets", "[]", 0, 0, {}, ""},
      {"# inside the value", "20 # 50", 0, 0, {}, "Bad numeric format in entry #2 of CUTS"},
      {"letters", "1 2 x3", 0, 0, {}, "Bad numeric format in entry #3 of CUTS"},
      {"exact count of 2", "1 2 3", 2, 2, {}, "CUTS should contain 2 numeric values"},
      {"exact count of 1", "", 1, 1, {}, "CUTS should contain 1 numeric value"},
      {"range of counts", "", 1, 4294967295u, {},
       "CUTS should contain between 1 and 4294967295 values"},
      {"within the range", "1 2 3", 2, 5, {1, 2, 3}, ""},
      {"minimum above maximum", "1", 3, 2, {}, "ReadDoublesFromBatch(): minNVals > maxNVals"},
  };
  for (const NumbersRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<double> got;
    bool isNull = false;
    // Starts at a wrong number, so an empty list has to set it to 0 explicitly.
    uint32_t count = 99;
    auto r = embedded::run([&] {
      TabulaRasa();
      // With a null buffer the function provides the memory itself, so the numbers are copied out
      // inside the run.
      double* v = ReadDoubles(row.value.data(), static_cast<uint32_t>(row.value.size()), nullptr,
                              &count, row.lo, row.hi, "CUTS");
      // An empty list gives null and not a pointer to zero numbers, so callers must test the
      // pointer before using it.
      isNull = v == nullptr;
      if (v != nullptr) got.assign(v, v + count);
    });
    if (row.error[0] != '\0') {
      EXPECT_TRUE(r.failed);
      EXPECT_EQ(r.error, row.error);
      // A failed run leaves the count and the pointer flag at their start values, so there is
      // nothing further to compare.
      continue;
    }
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(count, row.expected.size());
    EXPECT_EQ(isNull, row.expected.empty());
    // Stops the test on a wrong count, because the loop below indexes both vectors with the same
    // range.
    ASSERT_EQ(got.size(), row.expected.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], row.expected[i]) << "entry " << i;
  }
}

TEST_F(BatchTest, ReadDoublesSpecialValuesAndBuffers) {
  auto r = embedded::run([&] {
    TabulaRasa();
    const std::string v = "nan EPS -eps";
    uint32_t n = 0;
    double* d = ReadDoubles(v.data(), static_cast<uint32_t>(v.size()), nullptr, &n, 0, 0, "X");
    // ASSERT_EQ returns from the lambda alone. The run would then end without failing, and the
    // check of r.failed after it would report a second mismatch.
    ASSERT_EQ(n, 3u);
    // NaN compares unequal to itself, so EXPECT_EQ could not confirm it.
    EXPECT_TRUE(std::isnan(d[0]));
    EXPECT_EQ(d[1], EPS);
    EXPECT_EQ(d[2], -EPS);
    // The value is read only up to its length: the text beyond it is not part of it.
    const std::string longer = "1 2 3 4";
    double two[2];
    // Length 3 covers "1 2". Reading on to the 4 would give four numbers and break the exact count
    // of 2.
    ReadDoubles(longer.data(), 3, two, &n, 2, 2, "X");
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(two[1], 2);
    EXPECT_EQ(ReadScalar("42", 2, "X"), 42);
    // A caller's buffer with an upper limit of 0 has no known size and is refused. The call comes
    // last since it ends the run.
    ReadDoubles("1", 1, two, &n, 0, 0, "X");
  });
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.error,
            "ReadDoublesFromBatch(): if buffer is pre-allocated, size must be given in maxNVals");
}

// ReadString either allocates the result, when no buffer is given, or fills the caller's buffer
// within its capacity. Both ways terminate the text, although the source is cut by length.
TEST_F(BatchTest, ReadString) {
  auto r = embedded::run([&] {
    TabulaRasa();
    const char* source = "abcdefgh";
    char* whole = ReadString(source, 5, nullptr, nullptr);
    EXPECT_STREQ(whole, "abcde");
    char small[4];
    // Goes in as the size of the buffer and comes back as the full length of the value. Of 8
    // characters, 3 fit into 4 bytes beside the terminator.
    uint32_t capacity = sizeof small;
    ReadString(source, 8, small, &capacity);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(capacity, 8u);  // the untruncated length, so truncation can be seen
    // A length of 0 gives an empty string, whereas the null source below gives null even with a
    // length of 3.
    char* empty = ReadString(source, 0, nullptr, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(ReadString(nullptr, 3, nullptr, nullptr), nullptr);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// The same tag always leads to the same path, so each tag belongs to one test, which removes the
// file when done.
std::string TempPath(const std::string& tag) {
  return ::testing::TempDir() + "kelvora_batch_" + tag + ".txt";
}

// Binary mode keeps line ends as single bytes, so sizes and texts match exactly. The stream closes
// on return, before the loader opens the file.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// One file size and whether it must load.
struct FileRow {
  const char* name;
  size_t size;  // of a text "#DATA 1 ...", padded with blanks
  bool loads;
};

// The limit is inclusive: 8192 characters load and 8193 fail. The sizes 1024 and 1025 lie on both
// sides of a chunk border, where a loader reading in pieces could lose or repeat a character.
TEST_F(BatchTest, LoadBatchFromFileSizeLimit) {
  const FileRow rows[] = {
      {"small", 10, true},     {"one chunk", 1024, true},  {"just over a chunk", 1025, true},
      {"at the limit", 8192, true}, {"one past the limit", 8193, false},
  };
  for (const FileRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = "#DATA 1";
    // "#DATA 1" has 7 characters, so size 10 gets 2 blanks and the final 2. That closing digit
    // shows that the end of the text arrived. A size below 8 would wrap the unsigned subtraction.
    text += std::string(row.size - text.size() - 1, ' ') + "2";
    const std::string path = TempPath("size");
    WriteFile(path, text);
    std::string loaded;
    auto r = embedded::run([&] {
      TabulaRasa();
      Batch* b = LoadBatchFromFile(path.c_str(), true);
      // The row above the limit does not get this far, since the loader fails instead of returning
      // null.
      ASSERT_NE(b, nullptr);
      EXPECT_TRUE(b->ownsText);
      EXPECT_EQ(b->position, 0u);
      loaded.assign(b->text, b->length);
      DisposeBatch(b);
      // Covers the loader's own working memory as well as the batch and its text.
      EXPECT_FALSE(ReportBlocks());
    });
    if (row.loads) {
      EXPECT_FALSE(r.failed) << r.error;
      EXPECT_EQ(loaded, text);
    } else {
      EXPECT_TRUE(r.failed);
      EXPECT_EQ(r.error, "input stream \"" + path + "\" is too big: more than 8192 characters");
    }
    std::remove(path.c_str());
  }
}

// The second argument decides what a missing file means: false gives null quietly, true fails the
// run. A file that exists but holds blanks gives null even with true.
TEST_F(BatchTest, LoadBatchFromFileMissingBlankAndStandardInput) {
  const std::string blank = TempPath("blank");
  WriteFile(blank, " \n\t\n");
  bool missingIsNull = false, blankIsNull = false;
  auto quiet = embedded::run([&] {
    TabulaRasa();
    missingIsNull = LoadBatchFromFile("/nonexistent/kelvora.prefs", false) == nullptr;
    blankIsNull = LoadBatchFromFile(blank.c_str(), true) == nullptr;
    EXPECT_FALSE(ReportBlocks());
  });
  EXPECT_FALSE(quiet.failed) << quiet.error;
  EXPECT_TRUE(missingIsNull);
  EXPECT_TRUE(blankIsNull);
  std::remove(blank.c_str());

  // Needs a run of its own, because the failure ends the run it happens in.
  auto missing = embedded::run([&] {
    TabulaRasa();
    LoadBatchFromFile("/nonexistent/kelvora.prefs", true);
  });
  EXPECT_TRUE(missing.failed);
  EXPECT_EQ(missing.error, "failed to open \"/nonexistent/kelvora.prefs\"");

  // A directory opens but cannot be read: it is treated as missing.
  auto directory = embedded::run([&] {
    TabulaRasa();
    LoadBatchFromFile("/", true);
  });
  EXPECT_TRUE(directory.failed);
  EXPECT_EQ(directory.error, "failed to open \"/\"");

  const std::string input = TempPath("stdin");
  WriteFile(input, "#RUNS 3\n");
  // The name "-" stands for standard input, so the test points stdin at a file. The redirection
  // outlasts this test, so another test reading stdin has to set up its own input.
  ASSERT_NE(std::freopen(input.c_str(), "rb", stdin), nullptr);
  std::string loaded;
  auto fromStdin = embedded::run([&] {
    TabulaRasa();
    Batch* b = LoadBatchFromFile("-", true);
    ASSERT_NE(b, nullptr);
    loaded.assign(b->text, b->length);
  });
  EXPECT_FALSE(fromStdin.failed) << fromStdin.error;
  EXPECT_EQ(loaded, "#RUNS 3\n");
  std::remove(input.c_str());
}

// When the first non-blank character is not #, the text is taken as a bare matrix and gets the
// line "#data" in front. The rest stays as it was, leading blanks included.
TEST_F(BatchTest, LoadPrefsTurnsBareNumbersIntoData) {
  const std::string path = TempPath("numbers");
  WriteFile(path, "  1 0.5 20\n2 0.8 20\n");
  std::string fromFile, fromText, kept;
  auto r = embedded::run([&] {
    TabulaRasa();
    Batch* b = LoadPrefs(path.c_str(), nullptr, 0, false);
    fromFile.assign(b->text, b->length);
    DisposeBatch(b);
    char* text = New<char>(5);
    std::memcpy(text, "1 2 3", 5);
    // The flag true gives the text away. As the batch then needs a longer text, 6 characters of
    // heading and 5 of numbers, the original block must be freed as well, which ReportBlocks
    // checks below.
    b = LoadPrefs(nullptr, text, 5, true);
    fromText.assign(b->text, b->length);
    DisposeBatch(b);
    char* prefs = New<char>(7);
    // Copies 7 of the 8 characters, so the text ends with the blank behind RUNS. It starts with #
    // after a blank and must come through unchanged.
    std::memcpy(prefs, " #RUNS 1", 7);
    b = LoadPrefs(nullptr, prefs, 7, true);
    kept.assign(b->text, b->length);
    DisposeBatch(b);
    EXPECT_EQ(LoadPrefs(nullptr, nullptr, 0, false), nullptr);
    EXPECT_FALSE(ReportBlocks());
    char other[] = "x";
    // A path and a text together are refused. It stands last because it ends the run.
    LoadPrefs(path.c_str(), other, 1, false);
  });
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.error, "LoadPrefs(): cannot specify read from file and memory simultaneously");
  EXPECT_EQ(fromFile, "#data\n  1 0.5 20\n2 0.8 20\n");
  EXPECT_EQ(fromText, "#data\n1 2 3");
  EXPECT_EQ(kept, " #RUNS ");
  std::remove(path.c_str());
}

// The two flags say, for each input separately, whether joining uses it up. The texts are set end
// to end, so the line break that puts #B at the start of a line comes from the first text.
TEST_F(BatchTest, ConcatenateAndFormat) {
  auto r = embedded::run([&] {
    TabulaRasa();
    Batch* a = Make("#A 1\n");
    Batch* b = Make("#B 2");
    Batch* joined = ConcatenateBatchStrings(a, b, true, false);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(std::string(joined->text, joined->length), "#A 1\n#B 2");
    EXPECT_TRUE(joined->ownsText);
    EXPECT_EQ(std::string(b->text, b->length), "#B 2");  // kept: its flag was not set
    DisposeBatch(joined);
    // Two null inputs give null even when both flags are set.
    EXPECT_EQ(ConcatenateBatchStrings(nullptr, nullptr, true, true), nullptr);
    // One null input leaves the other's text alone in the result. The flag gives b away, so it
    // must not be touched afterwards.
    Batch* only = ConcatenateBatchStrings(nullptr, b, false, true);
    EXPECT_EQ(std::string(only->text, only->length), "#B 2");
    DisposeBatch(only);
    EXPECT_FALSE(ReportBlocks());
    // The first non-blank character decides: # makes it batch format, the digit in the next text
    // does not, and neither does an empty text.
    EXPECT_TRUE(IsBatchFormat(" \n #A"));
    EXPECT_FALSE(IsBatchFormat(" 1 #A"));
    EXPECT_FALSE(IsBatchFormat(""));
  });
  EXPECT_FALSE(r.failed) << r.error;
}

}  // namespace
}  // namespace kelvora::prefstest
