/*
 * Checks how values are validated and how errors, warnings and internal bugs reach the host. Code
 * that may fail runs inside embedded::run, which turns a raised error into a result holding the
 * message, the warnings and the console text. An internal bug differs from a user error by the
 * banner printed before it. An installed trap runs once while an error is being raised, and state
 * such as the trap and gBugRef must not survive into the next call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "helpers.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

using embedded::run;
using testing::kInf;
using testing::kNaN;
using testing::Stars;

// The flags switch on the checks for whole, finite and non-NaN values separately; the bounds apply
// in every row.
struct CheckRow {
  const char* name;
  double value, minimum, maximum;
  bool whole, finite, notNaN;
  const char* error;  // null: the value comes back unchanged
};

// Rows that break several rules pin the order: NaN is reported before the other faults, and
// infinity as not finite before not whole. With all flags off NaN gets through, because comparing
// it with either bound is false.
TEST(CheckValue, AppliesTheChecksInOrder) {
  const CheckRow rows[] = {
      {"fraction where whole wanted", 2.5, 0, 10, true, true, true, "OPT must be a whole number"},
      {"below the minimum", -1, 0, 10, true, true, true, "OPT cannot be less than 0"},
      {"above the maximum", 11, 0, 10, true, true, true, "OPT cannot be greater than 10"},
      {"maximum in %lg form", 2e6, 0, 1e6, false, false, false,
       "OPT cannot be greater than 1e+06"},
      {"fractional minimum", 0.1, 0.25, 1, false, false, false, "OPT cannot be less than 0.25"},
      {"infinity allowed", kInf, 0, kInf, false, false, true, nullptr},
      {"infinity refused", kInf, 0, kInf, false, true, true, "OPT must be finite"},
      {"minus infinity refused", -kInf, -kInf, kInf, false, true, false, "OPT must be finite"},
      {"finite before whole", kInf, 0, kInf, true, true, false, "OPT must be finite"},
      {"NaN without flags passes the bounds", kNaN, 0, 1, false, false, false, nullptr},
      {"NaN refused", kNaN, 0, 1, true, true, true, "OPT cannot be NaN"},
      {"NaN is not whole", kNaN, 0, 1, true, false, false, "OPT must be a whole number"},
      {"limits inclusive", 10, 0, 10, true, true, true, nullptr},
      {"whole number", 3, 0, 10, true, true, true, nullptr},
  };
  for (const CheckRow& row : rows) {
    SCOPED_TRACE(row.name);
    double got = 0;
    auto r = run([&] {
      TabulaRasa();
      got = CheckValue(row.value, "OPT", row.minimum, row.maximum, row.whole, row.finite,
                       row.notNaN);
    });
    if (row.error == nullptr) {
      EXPECT_FALSE(r.failed) << r.error;
      // NaN is unequal to itself, so EXPECT_EQ would fail even when the value came back unchanged.
      if (std::isnan(row.value))
        EXPECT_TRUE(std::isnan(got));
      else
        EXPECT_EQ(got, row.value);
    } else {
      EXPECT_TRUE(r.failed);
      EXPECT_EQ(r.error, row.error);
    }
  }
}

TEST(VekError, EmptyMessagesGetTheFallbackText) {
  auto formatted = run([] { VekError("%s", ""); });
  EXPECT_TRUE(formatted.failed);
  EXPECT_EQ(formatted.error, "<<unspecified error>>");
  auto null = run([] { RaiseError(nullptr, false); });
  EXPECT_EQ(null.error, "<<unspecified error>>");
  EXPECT_EQ(null.console, "");  // no banner for a user error

  // Warnings do not end the call, so all three are collected, in the order they were raised.
  auto warned = run([] {
    VekWarning("%s", "");
    RaiseWarning(nullptr);
    VekWarning("ignored %d entries", 3);
  });
  EXPECT_FALSE(warned.failed);
  ASSERT_EQ(warned.warnings.size(), 3u);
  EXPECT_EQ(warned.warnings[0], "<<unspecified warning>>");
  EXPECT_EQ(warned.warnings[1], "<<unspecified warning>>");
  EXPECT_EQ(warned.warnings[2], "ignored 3 entries");
}

TEST(VekError, LongMessageIsCutToTheBuffer) {
  const std::string longText(600, 'x');
  auto r = run([&] { VekError("%s", longText.c_str()); });
  // One place of the buffer goes to the terminating zero. In the warning below the cut also takes
  // the final "!".
  EXPECT_EQ(r.error, std::string(kMessageBufferSize - 1, 'x'));
  auto w = run([&] { VekWarning("%s!", longText.c_str()); });
  ASSERT_EQ(w.warnings.size(), 1u);
  EXPECT_EQ(w.warnings[0], std::string(kMessageBufferSize - 1, 'x'));
}

// Builds the expected banner; the line quoting a number appears only when bugRef is not 0.
std::string Banner(int32_t bugRef) {
  std::string s = "\n" + Stars() + "\n" + "The following error is an internal bug in program.\n" +
                  "Please report it to " + SupportAddress() + " giving details of\n" +
                  "the error message and the input conditions that gave rise to it.\n";
  if (bugRef != 0)
    s += "Quote the number " + std::to_string(bugRef) + " when reporting this error.\n";
  return s + Stars() + "\n";
}

TEST(Bug, PrintsTheBannerThenFails) {
  EXPECT_STREQ(SupportAddress(), KELVORA_SUPPORT_ADDRESS);
  for (int32_t bugRef : {0, 17}) {
    SCOPED_TRACE(bugRef);
    auto r = run([&] {
      TabulaRasa();
      // Set inside the call and after TabulaRasa, because a new call starts with the reference at
      // 0.
      gBugRef = bugRef;
      Bug("table %d is broken", 4);
    });
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "table 4 is broken");
    EXPECT_EQ(r.console, Banner(bugRef));
  }
}

// Traps are plain functions that cannot capture a local counter, so the count is global and each
// test that reads it sets it to 0 first.
int gTrapCalls = 0;
void CountingTrap() {
  gTrapCalls++;
  mexPrintf("trap ran\n");
}
// Raises a second error from within the trap. If the trap were still installed at that point, it
// would be entered again and the count would pass 1.
void FailingTrap() {
  gTrapCalls++;
  VekError("failed inside the trap");
}
void OtherTrap() {}

TEST(ErrorTrap, RunsOnceAfterTheBannerAndIsClearedFirst) {
  gTrapCalls = 0;
  auto r = run([] {
    TabulaRasa();
    SetErrorTrap(CountingTrap);
    Bug("broken");
  });
  EXPECT_EQ(gTrapCalls, 1);
  EXPECT_EQ(r.console, Banner(0) + "trap ran\n");
  // The trap is gone after it has run, so a later error does not call it again.
  EXPECT_EQ(VEKERROR_TRAP_PROC, nullptr);

  gTrapCalls = 0;
  auto nested = run([] {
    TabulaRasa();
    SetErrorTrap(FailingTrap);
    VekError("outer");
  });
  EXPECT_EQ(gTrapCalls, 1);
  // The error raised inside the trap replaces the outer one.
  EXPECT_EQ(nested.error, "failed inside the trap");
}

TEST(ErrorTrap, InstallingAndRemoving) {
  // Replacing a trap without wiping it first counts as an internal bug, hence the banner.
  auto twice = run([] {
    TabulaRasa();
    SetErrorTrap(OtherTrap);
    SetErrorTrap(CountingTrap);
  });
  EXPECT_TRUE(twice.failed);
  EXPECT_EQ(twice.error,
            "SetErrorTrap(): trap already set.\n"
            "Must be deliberately wiped with SetErrorTrap(NULL) before being replaced.");
  EXPECT_EQ(twice.console, Banner(0));

  // Read inside the call, while the trap is still installed; the next call starts with it cleared.
  TrapProc afterWipeAndSet = nullptr;
  auto r = run([&] {
    TabulaRasa();
    SetErrorTrap(OtherTrap);
    SetErrorTrap(nullptr);
    SetErrorTrap(CountingTrap);
    afterWipeAndSet = VEKERROR_TRAP_PROC;
  });
  EXPECT_FALSE(r.failed) << r.error;
  EXPECT_EQ(afterWipeAndSet, &CountingTrap);

  // The next call starts without the trap and the fault reference of the previous one.
  gBugRef = 99;
  auto next = run([] { TabulaRasa(); });
  EXPECT_FALSE(next.failed);
  EXPECT_EQ(VEKERROR_TRAP_PROC, nullptr);
  EXPECT_EQ(gBugRef, 0);
}

}  // namespace
}  // namespace kelvora
