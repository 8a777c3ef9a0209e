// Printing a matrix as a titled table to the console or to a file.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "matrix_fixture.h"

namespace kelvora::matrix_test {
namespace {

// The starting value of -1 in `printed` can't pass for a character count, so the last check also
// shows that the body ran.
TEST(MatrixReport, TitleAndRowsGoToTheConsole) {
  struct Row {
    const char* name;
    const char* title;
    const char* format;
    const char* separator;
    const char* lineEnd;
    std::string expected;
  };
  // A null title leaves out the "#" line. The title line ends in a plain newline even when the row
  // ending is ";\n" or "|\n".
  const Row rows[] = {
      {"default format", nullptr, "%lg", "\t", "\n", "1\t3\t5\n2\t4\t6.5\n"},
      {"title and precision", "TITLE", "%.2f", ", ", ";\n", "#TITLE\n1.00, 3.00, 5.00;\n2.00, 4.00, 6.50;\n"},
      {"width and exponent", "T", "%8.1e", " ", "|\n",
       "#T\n 1.0e+00  3.0e+00  5.0e+00|\n 2.0e+00  4.0e+00  6.5e+00|\n"},
      // A format that is not one conversion of a double falls back to the default.
      {"text conversion refused", nullptr, "%s", " ", "\n", "1 3 5\n2 4 6.5\n"},
      {"two conversions refused", nullptr, "%g%g", " ", "\n", "1 3 5\n2 4 6.5\n"},
      {"percent sign kept", nullptr, "%g%%", " ", "\n", "1% 3% 5%\n2% 4% 6.5%\n"},
      // Wider than any buffer of the console: printed whole.
      {"field of 300", nullptr, "%300.1f", "", "\n",
       std::string(297, ' ') + "1.0" + std::string(297, ' ') + "3.0" + std::string(297, ' ') +
           "5.0\n" + std::string(297, ' ') + "2.0" + std::string(297, ' ') + "4.0" +
           std::string(297, ' ') + "6.5\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int printed = -1;
    auto r = Engine([&] {
      // Values are stored by column, so the rows print as 1 3 5 and 2 4 6.5, not in the order of
      // this list.
      matrix* m = Make(2, 3, {1, 2, 3, 4, 5, 6.5});
      Named(m, nullptr, nullptr, row.title);
      strcpy(m->format, row.format);
      printed = m_report(stdout, m, row.separator, row.lineEnd);
    });
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.console, row.expected);
    // The return value counts every character printed, including the title line, separators and
    // row endings.
    EXPECT_EQ(printed, static_cast<int>(row.expected.size()));
  }
}

TEST(MatrixReport, HigherDimensionsAtTheCursorAndEmptyMatrices) {
  auto r = Engine([] {
    matrix* cube = m_new(M_ALLOCATE, 3, 2, 2, 2);
    for (int k = 0; k < 8; k++) cube->data[k] = k;
    // Only the third index selects what is printed: index 1 picks the sheet holding 4 to 7, and
    // that sheet is printed whole although the cursor also stands at row 1, column 1.
    m_setpoint(cube, 1, 1, 1);
    m_report(stdout, cube, " ", "\n");
    matrix* empty = m_new(M_ALLOCATE, 2, 0, 3);
    Named(empty, nullptr, nullptr, "EMPTY");
    // With no rows the title is still printed, and "#EMPTY\n" is 7 characters.
    EXPECT_EQ(m_report(stdout, empty, " ", "\n"), 7);
    EXPECT_EQ(m_report(stdout, nullptr, " ", "\n"), 0);
  });
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_EQ(r.console, "4 6\n5 7\n#EMPTY\n");
}

TEST(MatrixReport, ToAFile) {
  std::string path = testing::TempDir() + "matrix_report_test.txt";
  int printed = -1;
  auto r = Engine([&] {
    FILE* file = std::fopen(path.c_str(), "w");
    // A failed ASSERT here leaves only the lambda; Engine still goes on to release the matrices.
    ASSERT_NE(file, nullptr);
    matrix* m = Make(2, 2, {0.5, -1, 2, 1e6});
    Named(m, nullptr, nullptr, "P");
    printed = m_report(file, m, ",", "\r\n");
    std::fclose(file);
  });
  ASSERT_FALSE(r.failed) << r.error;
  // Only output sent to stdout is collected as console text.
  EXPECT_TRUE(r.console.empty()) << r.console;
  // Binary mode keeps "\r\n" as two characters, so the text and its length can be compared with
  // the returned count.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "#P\n0.5,2\r\n-1,1e+06\r\n");
  EXPECT_EQ(printed, static_cast<int>(text.str().size()));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kelvora::matrix_test
