/*
 * Checks MatchString, which looks up an input in a list of words passed as variable arguments and
 * returns the one-based position of the match, or 0. The tables vary case sensitivity and
 * abbreviation inside an embedded run with the error flag off. The last test turns that flag on,
 * so a miss ends the run as failed and its message is read from the result.
 */
#include <gtest/gtest.h>

#include "helpers.h"
#include "runtime/keyword.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

using embedded::run;

struct Row {
  const char* input;
  bool caseSensitive, abbreviate;
  int16_t expected;
};

// "gau" is a prefix of the fifth word. "f" fits both "flat" and "fixed", and the earlier one wins,
// giving 2. A null input acts like the empty one, a prefix of the first word.
TEST(MatchString, PriorKinds) {
  const Row rows[] = {
      {"gau", false, true, 5},    {"f", false, true, 2},      {"fixedx", false, true, 0},
      {"FIXED", false, true, 6},  {"FIXED", true, true, 0},   {"", false, true, 1},
      {nullptr, false, true, 1},  {"cos", false, false, 0},   {"cosine", false, false, 3},
      {"Gaussian", true, false, 5}, {"gaussian", true, false, 0},
  };
  auto r = run([&] {
    TabulaRasa();
    for (const Row& row : rows)
      EXPECT_EQ(MatchString("prior", row.input, row.caseSensitive, row.abbreviate, false, 6,
                            "none", "flat", "cosine", "beta", "Gaussian", "fixed"),
                row.expected)
          << (row.input ? row.input : "(null)") << " case " << row.caseSensitive << " abbrev "
          << row.abbreviate;
    EXPECT_FALSE(ReportBlocks());
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MatchString, Layouts) {
  const Row rows[] = {
      {"XRW", false, false, 2}, {"XRW", true, false, 0}, {"xr", false, false, 0},
      {"xrn", true, false, 3},  {"", false, false, 0},
  };
  auto r = run([&] {
    TabulaRasa();
    for (const Row& row : rows)
      EXPECT_EQ(MatchString("format", row.input, row.caseSensitive, row.abbreviate, false, 3,
                            "xyn", "xrw", "xrn"),
                row.expected)
          << row.input;
    // Without abbreviation the empty input matches only an empty word (a null word is one).
    EXPECT_EQ(MatchString("x", "", true, false, false, 3, "a", static_cast<const char*>(nullptr),
                          ""),
              2);
    EXPECT_EQ(MatchString("x", "a", true, false, false, 0), 0);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MatchString, ErrorListsEveryWord) {
  auto r = run([] {
    TabulaRasa();
    MatchString("scale", "lgo", false, true, true, 3, "lin", "log", "log10");
  });
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.error, "Unrecognized scale \"lgo\". Acceptable values are:\n\tlin\n\tlog\n\tlog10");

  auto found = run([] {
    TabulaRasa();
    // "LOG1" is longer than "log", so it can only abbreviate the third word.
    EXPECT_EQ(MatchString("scale", "LOG1", false, true, true, 3, "lin", "log", "log10"), 3);
  });
  EXPECT_FALSE(found.failed) << found.error;
}

}  // namespace
}  // namespace kelvora
