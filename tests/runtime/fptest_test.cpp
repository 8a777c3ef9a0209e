/*
 * Runs TestFloatingPointBehaviour inside an embedded run and compares everything it printed with a
 * full transcript, so a changed line or an extra failure report breaks the test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "helpers.h"
#include "runtime/fptest.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

// Formats the quotients with the platform's own %lg, so the transcript does not fix how infinity
// or the sign of a NaN is spelled.
std::string Rendered(double v) {
  char s[32];
  snprintf(s, sizeof s, "%lg", v);
  return s;
}

TEST(FloatingPointTest, ConformingPlatformOutput) {
  bool passed = false;
  auto r = embedded::run([&] {
    TabulaRasa();
    passed = TestFloatingPointBehaviour();
  });
  EXPECT_FALSE(r.failed) << r.error;
  EXPECT_TRUE(passed);
  // Being volatile, the divisor is read at run time, so the compiler cannot fold the two divisions
  // into constants.
  volatile double zero = 0.0;
  const std::string expected =
      "Testing IEEE floating point behaviour of your compiled program.\n\n"
      "If the program crashes with the message \"floating exception\" at any\n"
      "point, it has failed the test. Also, if any further tests are reported\n"
      "\"FAILED\" then your program may behave unreliably with regard to some\n"
      "floating-point calculations. In either case you should re-compile using\n"
      "the -ieee switch (if available), or using a floating-point library that\n"
      "supports IEEE standard behaviour of INF and NaN\n\n"
      "Attempting 1.0/0.0: " +
      Rendered(1.0 / zero) + "\nAttempting 0.0/0.0: " + Rendered(zero / zero) +
      "\n\nGood, no crashes.\n"
      "All further floating-point tests were successful.\n";
  EXPECT_EQ(r.console, expected);
  EXPECT_EQ(r.console.find("TEST FAILED"), std::string::npos);
}

}  // namespace
}  // namespace kelvora
