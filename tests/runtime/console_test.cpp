/*
 * Checks console output by running code through embedded::run and comparing everything it printed
 * with an expected transcript. Output to stdout and stderr lands in that transcript, while output
 * to any other stream must stay out of it. The clock test needs no transcript and compares
 * readings with processor times taken around them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "helpers.h"
#include "runtime/console.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

using embedded::run;

TEST(Console, LabelledPrinters) {
  auto r = run([] {
    TabulaRasa();
    // The printers label their output with the name of the variable passed, so renaming c, s, x or
    // none changes the expected text.
    int32_t c = 65;
    ReportChar(c);
    c = 10;
    ReportChar(c);
    c = -1;
    ReportChar(c);
    c = 200;
    ReportChar(c);
    const char* s = nullptr;
    ReportCString(s);
    s = "abc";
    ReportCString(s);
    double x[] = {1, 2.5, 3};
    // The count covers neither the closing brace nor the newline.
    EXPECT_EQ(ReportListOfDoubles(x, 3), 14);  // "x = {1, 2.5, 3"
    const double* none = nullptr;
    // The null pointer decides the output, although the count says 2.
    ReportListOfDoubles(none, 2);
    ReportListOfDoubles(x, 0);
  });
  EXPECT_FALSE(r.failed) << r.error;
  EXPECT_EQ(r.console,
            "c = 'A'\n"
            "c = %0A\n"
            "c = EOF\n"
            "c = %C8\n"
            "s = NULL\n"
            "s = \"abc\"\n"
            "x = {1, 2.5, 3}\n"
            "none = NULL\n"
            "x = {}\n");
}

TEST(Console, StandardStreamsGoToTheHost) {
  auto r = run([] {
    TabulaRasa();
    EXPECT_EQ(mex_fprintf(stderr, "to %s %d\n", "stderr", 2), 12);
    mex_fprintf(stdout, "%s", std::string(400, 'y').c_str());
    // 300 letters, the bar and one digit make 302.
    EXPECT_EQ(ConsolePrintf("%s|%d", std::string(300, 'z').c_str(), 7), 302);
  });
  EXPECT_FALSE(r.failed) << r.error;
  // Longer than the console's buffer, and printed whole.
  EXPECT_EQ(r.console, "to stderr 2\n" + std::string(400, 'y') + std::string(300, 'z') + "|7");

  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  auto toFile = run([&] { mex_fprintf(file, "%d,%d", 4, 5); });
  EXPECT_EQ(toFile.console, "");
  std::rewind(file);
  char back[16] = "";
  ASSERT_NE(std::fgets(back, sizeof back, file), nullptr);
  EXPECT_STREQ(back, "4,5");
  std::fclose(file);
}

TEST(Console, FlushPrintBuffer) {
  auto keep = run([] {
    TabulaRasa();
    FlushPrintBuffer(false);
  });
  EXPECT_FALSE(keep.failed) << keep.error;
  EXPECT_EQ(keep.console, "\n");
  auto erase = run([] {
    TabulaRasa();
    FlushPrintBuffer(true);
  });
  EXPECT_FALSE(erase.failed) << erase.error;
  EXPECT_EQ(erase.console, "\n\b");
}

TEST(Console, ClockCountsProcessorSeconds) {
  // Bounded by the processor time measured around it, not by a guess of the machine's speed.
  auto seconds = [](clock_t from) { return double(std::clock() - from) / CLOCKS_PER_SEC; };
  const clock_t before = std::clock();
  ResetClock();
  const clock_t start = std::clock();
  // volatile keeps the compiler from dropping the busy loop's work.
  volatile double sink = 0;
  while (std::clock() - start < CLOCKS_PER_SEC / 5) sink = sink + 1;
  const double elapsed = ReadClock();
  EXPECT_GE(elapsed, 0.2);
  EXPECT_LE(elapsed, seconds(before));
  const clock_t beforeReset = std::clock();
  // The reset hands back the time run up so far, at least elapsed, and only then starts again from
  // zero.
  const double again = ResetClock();
  EXPECT_GE(again, elapsed);
  const double fresh = ReadClock();
  EXPECT_LE(fresh, seconds(beforeReset));
}

}  // namespace
}  // namespace kelvora
