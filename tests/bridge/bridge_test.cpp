/*
 * Exercises the calls that hand arrays from the engine to the host: the list of output arrays,
 * assignment to plain and dotted names in the workspace, and formatted commands. Bridge calls run
 * inside embedded::run, where TabulaRasa comes first so that no state of an earlier call is left.
 * Faults and warnings come back in the result of run, so the tests keep what they saw in their own
 * locals and check it after the call. The workspace outlives a run, which is why a test clears it
 * before writing and can still look its variables up afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/helpers.h"
#include "bridge/bridge.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

using embedded::makeMatrix;
using embedded::run;

// The null check comes first so that an unfilled slot fails the expectation instead of reaching
// the mx calls. Both dimensions must be 0: a 1-by-0 array does not count.
bool IsEmptyDouble(const mxArray* a) {
  return a != nullptr && mxIsDouble(a) && mxGetM(a) == 0 && mxGetN(a) == 0;
}

// Positions count from 1. With two outputs requested, 0 and 3 are out of range, and a position
// that is already filled may be filled again.
TEST(OutputList, SlotsStartEmptyAndTakeArraysByPosition) {
  mxArray* slots[2] = {nullptr, nullptr};
  int counter = -1;
  std::vector<int> placed;
  std::vector<uint16_t> next;
  // Counted before the run and compared at the very end, so an array leaked by any step in between
  // shows as a difference.
  size_t arraysBefore = embedded::liveArrays();
  size_t arraysAfterPlacing = 0;
  mxArray* second = nullptr;
  auto r = run([&] {
    TabulaRasa();
    mexInitOutputList(2, &counter, slots);
    EXPECT_TRUE(IsEmptyDouble(slots[0]));
    EXPECT_TRUE(IsEmptyDouble(slots[1]));
    next.push_back(mexGetNextOutputPosition());
    mxArray* third = makeMatrix(1, 1, {3});
    // A refused add returns 0 and leaves the array with the caller, so the same array can be tried
    // again at position 0 and must then be destroyed here.
    placed.push_back(mexAddArrayToOutputList(third, 3));  // only 2 requested
    placed.push_back(mexAddArrayToOutputList(third, 0));
    mxDestroyArray(third);
    mxArray* first = makeMatrix(1, 1, {1});
    second = makeMatrix(1, 2, {5, 6});
    placed.push_back(mexAddArrayToOutputList(first, 1));
    next.push_back(mexGetNextOutputPosition());
    // Taken when the first array is in its slot and the second exists but is not yet placed.
    // Replacing the first must therefore lower the count by exactly one.
    size_t withBoth = embedded::liveArrays();
    placed.push_back(mexAddArrayToOutputList(second, 1));  // the first one is destroyed
    arraysAfterPlacing = embedded::liveArrays();
    EXPECT_EQ(arraysAfterPlacing, withBoth - 1);
    next.push_back(mexGetNextOutputPosition());
  });
  EXPECT_FALSE(r.failed) << r.error;
  EXPECT_EQ(placed, (std::vector<int>{0, 0, 1, 1}));
  // The next position is 1 while nothing is placed and 2 once slot 1 is filled. It stays 2 after
  // the replacement, because filling the same slot again does not advance it.
  EXPECT_EQ(next, (std::vector<uint16_t>{1, 2, 2}));
  // Two adds were accepted, but both went to position 1, so the count of outputs is 1.
  EXPECT_EQ(counter, 1);
  // The same pointer, not an equal array: an accepted add hands over the array itself, so the
  // caller must not destroy it.
  EXPECT_EQ(slots[0], second);
  EXPECT_EQ(embedded::values(slots[0]), (std::vector<double>{5, 6}));
  EXPECT_TRUE(IsEmptyDouble(slots[1]));
  // After the run the slots belong to the test. The second one holds the empty array put there by
  // the initialization and has to be released as well.
  mxDestroyArray(slots[0]);
  mxDestroyArray(slots[1]);
  EXPECT_EQ(embedded::liveArrays(), arraysBefore);
}

// Each wrong use must end the run with its own message and be marked on the console as an internal
// bug. The bodies capture nothing, which is what lets them convert to the plain function pointer
// in Row.
TEST(OutputList, MisuseIsAnInternalFault) {
  struct Row {
    const char* name;
    void (*body)();
    const char* error;
  };
  const Row rows[] = {
      {"init with null counter",
       [] {
         mxArray* slots[1];
         mexInitOutputList(1, nullptr, slots);
       },
       "mexInitOutputList() called with NULL pointer"},
      {"init with null slots",
       [] {
         int counter;
         mexInitOutputList(1, &counter, nullptr);
       },
       "mexInitOutputList() called with NULL pointer"},
      {"add before init", [] { mexAddArrayToOutputList(makeMatrix(1, 1), 1); },
       "mexAddArrayToOutputList() called without first calling mexInitOutputList()"},
      {"next before init", [] { mexGetNextOutputPosition(); },
       "mexGetNextOutputPosition() called without first calling mexInitOutputList()"},
      {"add null",
       [] {
         // Static, because the initialization succeeds here and the bridge goes on using these
         // addresses in later calls: they must still be valid after the fault has left this body.
         static mxArray* slots[1];
         static int counter;
         mexInitOutputList(1, &counter, slots);
         mexAddArrayToOutputList(nullptr, 1);
       },
       "mexAddArrayToOutputList() called with NULL array pointer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = run([&] {
      TabulaRasa();  // forgets any output list of an earlier call
      row.body();
    });
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, row.error);
    EXPECT_NE(r.console.find("internal bug"), std::string::npos);
  }
}

// The warning is read only for refused names, so accepted rows leave it null.
struct NameRow {
  std::string name;
  bool accepted;
  const char* warning;  // %s is the name
};

// An accepted name starts with a letter, goes on with letters, digits or underscores and has at
// most 63 characters. A refusal is a warning and a result of -1; it does not fail the run.
TEST(AssignArray, NamesAcceptedAndRefused) {
  const NameRow rows[] = {
      {"a", true, nullptr},
      {"abc_12", true, nullptr},
      {"X9__", true, nullptr},
      {"a" + std::string(62, 'b'), true, nullptr},  // 63 characters
      {"a" + std::string(63, 'b'), false, "could not assign array '%s': name too long"},
      {"1abc", false, "could not assign array '%s': illegal name string"},
      {"_abc", false, "could not assign array '%s': illegal name string"},
      {"a-b", false, "could not assign array '%s': illegal name string"},
      {"s.f", false, "could not assign array '%s': illegal name string"},
      {"a b", false, "could not assign array '%s': illegal name string"},
  };
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.name);
    embedded::clearWorkspace();
    // 99 is neither of the two expected results, so a call that never set it is noticed.
    int result = 99;
    auto r = run([&] {
      TabulaRasa();
      mxArray* a = makeMatrix(1, 2, {7, 8});
      result = mexAssignArray(a, row.name.c_str());
      // Destroyed before the variable is read back below, so the workspace must hold a copy of its
      // own.
      mxDestroyArray(a);
    });
    EXPECT_FALSE(r.failed) << r.error;
    if (row.accepted) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(r.warnings.empty());
      const mxArray* v = embedded::variable(row.name);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(embedded::values(v), (std::vector<double>{7, 8}));
    } else {
      EXPECT_EQ(result, -1);
      // The longest text is the one for the 64-character name: 24 characters before it and 16
      // after it make 104, well within the buffer.
      char expected[256];
      snprintf(expected, sizeof expected, row.warning, row.name.c_str());
      EXPECT_EQ(r.warnings, std::vector<std::string>{expected});
      EXPECT_TRUE(embedded::variableNames().empty());
    }
  }
}

// Missing content gives a warning and -1, while a missing name, null or empty, is an error that
// fails the run.
TEST(AssignArray, MissingNameOrContent) {
  embedded::clearWorkspace();
  int result = 0;
  auto none = run([&] {
    TabulaRasa();
    result = mexAssignArray(nullptr, "x");
  });
  EXPECT_FALSE(none.failed) << none.error;
  EXPECT_EQ(result, -1);
  EXPECT_EQ(none.warnings,
            std::vector<std::string>{"no new content was available for the requested "
                                     "assignment to 'x'"});
  // The cast is needed because the list must have one element type: a bare nullptr next to a
  // string literal would not compile.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    auto r = run([&] {
      TabulaRasa();
      mexAssignArray(makeMatrix(1, 1), name);
    });
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error,
              "failed to assign an array in the caller workspace, because no name was supplied");
  }
  EXPECT_TRUE(embedded::variableNames().empty());
}

// A target is a path of names joined by single dots, each starting with a letter. The limit of 63
// is on the whole path: "s." with 60 letters makes 62 and passes, while "ss." with 61 letters
// makes 64 and is refused, although neither of its parts is too long.
TEST(AssignableTarget, Table) {
  const std::string n63 = "a" + std::string(62, '1');
  const struct {
    std::string target;
    bool ok;
  } rows[] = {
      {"a", true},
      {"res_1", true},
      {"out.pa.est", true},
      {"s.f_1.G2", true},
      {n63, true},
      {n63 + "x", false},
      {"s." + std::string(60, 'f'), true},  // 62 in all
      {"ss." + std::string(61, 'f'), false},  // 65 in all
      {"", false},
      {"a..b", false},
      {".a", false},
      {"a.", false},
      {"1a", false},
      {"a.1b", false},
      {"a._b", false},
      {"a b", false},
      {"a;b", false},
      {"x=1", false},
      {"a(1)", false},
      {"a'", false},
      {"a,disp(1)", false},
      {"caf\xc3\xa9", false},
  };
  for (const auto& row : rows) EXPECT_EQ(IsAssignableTarget(row.target.c_str()), row.ok) << row.target;
  EXPECT_FALSE(IsAssignableTarget(nullptr));
}

// One write through the bridge inside a call; returns the bridge's result.
struct Write {
  int result = 99;
  embedded::CallResult call;
};

// The number of columns follows from the number of values: three values in 1 row make a 1-by-3
// array. For 0 rows the divisor becomes 1, so an empty list gives a 0-by-0 array instead of a
// division by zero.
Write WriteOnce(const std::vector<double>& rowValues, size_t rows, const char* target,
                bool append) {
  Write w;
  w.call = run([&] {
    TabulaRasa();
    mxArray* a = makeMatrix(rows, rowValues.size() / (rows ? rows : 1), rowValues);
    w.result = mexWriteToWorkspace(a, target, append);
    mxDestroyArray(a);
  });
  return w;
}

// The bridge writes by way of a temporary variable with this name. The test in which the user
// holds the name compares the full list of variables instead.
bool NoTemporary() { return embedded::variable("MEX__TEMP") == nullptr; }

TEST(WriteToWorkspace, ReplaceAndAppend) {
  embedded::clearWorkspace();
  Write w = WriteOnce({1, 2, 3}, 1, "res", false);
  EXPECT_FALSE(w.call.failed) << w.call.error;
  EXPECT_EQ(w.result, 0);
  EXPECT_TRUE(w.call.warnings.empty());
  EXPECT_EQ(embedded::values(embedded::variable("res")), (std::vector<double>{1, 2, 3}));
  EXPECT_TRUE(NoTemporary());

  // Appending puts the new row below the old one. The values come back column by column, so the
  // rows 1 2 3 and 4 5 6 read as 1, 4, 2, 5, 3, 6.
  w = WriteOnce({4, 5, 6}, 1, "res", true);
  EXPECT_EQ(w.result, 0);
  EXPECT_TRUE(w.call.warnings.empty());
  EXPECT_EQ(embedded::dims(embedded::variable("res")), (std::vector<size_t>{2, 3}));
  EXPECT_EQ(embedded::values(embedded::variable("res")), (std::vector<double>{1, 4, 2, 5, 3, 6}));

  w = WriteOnce({9}, 1, "res", false);
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(embedded::values(embedded::variable("res")), (std::vector<double>{9}));
  EXPECT_TRUE(NoTemporary());
}

TEST(WriteToWorkspace, FirstAppendCreatesTheTarget) {
  embedded::clearWorkspace();
  for (double k : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(k);
    // The first pass finds no variable and must act as a plain assignment without a warning. The
    // rows 1 10, 2 20 and 3 30 then make a 3-by-2 array.
    Write w = WriteOnce({k, 10 * k}, 1, "series", true);
    EXPECT_EQ(w.result, 0);
    EXPECT_TRUE(w.call.warnings.empty());
  }
  EXPECT_EQ(embedded::dims(embedded::variable("series")), (std::vector<size_t>{3, 2}));
  EXPECT_EQ(embedded::values(embedded::variable("series")),
            (std::vector<double>{1, 2, 3, 10, 20, 30}));

  // An existing empty value takes the rows as they are.
  ASSERT_EQ(WriteOnce({}, 0, "empty", false).result, 0);
  // The old value has 0 columns and the new row has 2, yet this must not count as a mismatch.
  ASSERT_EQ(WriteOnce({3, 4}, 1, "empty", true).result, 0);
  EXPECT_EQ(embedded::dims(embedded::variable("empty")), (std::vector<size_t>{1, 2}));

  // A missing field at the end of a path is created too, next to the fields already there.
  Write w = WriteOnce({5}, 1, "run.pa.est", false);
  EXPECT_EQ(w.result, 0);
  w = WriteOnce({6, 7}, 1, "run.pa.sim", true);
  EXPECT_EQ(w.result, 0);
  EXPECT_TRUE(w.call.warnings.empty());
  w = WriteOnce({8, 9}, 1, "run.pa.sim", true);
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(embedded::values(embedded::variable("run.pa.est")), (std::vector<double>{5}));
  EXPECT_EQ(embedded::values(embedded::variable("run.pa.sim")), (std::vector<double>{6, 8, 7, 9}));
  // The existing field keeps its place, and the new one comes after it.
  EXPECT_EQ(embedded::fieldNames(embedded::variable("run.pa")),
            (std::vector<std::string>{"est", "sim"}));
  EXPECT_TRUE(NoTemporary());
}

// The temporary is a name the user does not hold, and clearing it is not hidden by a user's
// variable named clear.
TEST(WriteToWorkspace, TheUsersOwnVariablesAreNeitherTheTemporaryNorInTheWay) {
  embedded::clearWorkspace();
  mxArray* own = embedded::makeMatrix(1, 1, {42});
  embedded::putVariable("MEX__TEMP", own);
  mxDestroyArray(own);
  Write w = WriteOnce({1, 2}, 1, "res", false);
  EXPECT_EQ(w.result, 0);
  // The user's value is intact and the list below holds no third name, so the bridge took another
  // name for its temporary and cleared that one.
  EXPECT_EQ(embedded::values(embedded::variable("MEX__TEMP")), (std::vector<double>{42}));
  EXPECT_EQ(embedded::variableNames(), (std::vector<std::string>{"MEX__TEMP", "res"}));

  embedded::clearWorkspace();
  // Here the usual temporary is itself the target, so clearing up after the write must not remove
  // the result.
  w = WriteOnce({3}, 1, "MEX__TEMP", false);
  EXPECT_EQ(w.result, 0);
  w = WriteOnce({4}, 1, "MEX__TEMP", true);
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(embedded::values(embedded::variable("MEX__TEMP")), (std::vector<double>{3, 4}));
  EXPECT_EQ(embedded::variableNames(), (std::vector<std::string>{"MEX__TEMP"}));

  embedded::clearWorkspace();
  // The order matters: the write to "later" runs while a variable named clear exists, which would
  // hide a plain clear command.
  for (const char* target : {"clear", "later"}) {
    w = WriteOnce({5}, 1, target, false);
    EXPECT_EQ(w.result, 0) << target;
    EXPECT_TRUE(w.call.warnings.empty()) << target;
  }
  EXPECT_EQ(embedded::variableNames(), (std::vector<std::string>{"clear", "later"}));
}

TEST(WriteToWorkspace, FailuresWarnAndLeaveNoTemporary) {
  embedded::clearWorkspace();
  ASSERT_EQ(WriteOnce({1, 2}, 1, "res", false).result, 0);
  // Three columns cannot go below two. The old value must survive, since a failed append may not
  // leave the target half written.
  Write w = WriteOnce({1, 2, 3}, 1, "res", true);  // column counts differ
  EXPECT_FALSE(w.call.failed) << w.call.error;
  EXPECT_NE(w.result, 0);
  EXPECT_EQ(w.call.warnings,
            std::vector<std::string>{"could not append data to res, because the vertcat "
                                     "operation produced an error in MATLAB"});
  EXPECT_EQ(embedded::values(embedded::variable("res")), (std::vector<double>{1, 2}));
  EXPECT_TRUE(NoTemporary());

  // Anything but doubles (here a struct; in Octave also int8, logical, cell, char) would take
  // the rows into its own type: it is refused and left as it was.
  ASSERT_EQ(WriteOnce({1}, 1, "rec.a", false).result, 0);
  w = WriteOnce({1, 2}, 1, "rec", true);
  EXPECT_FALSE(w.call.failed) << w.call.error;
  EXPECT_NE(w.result, 0);
  EXPECT_EQ(w.call.warnings,
            std::vector<std::string>{"could not append data to rec, because it does not hold "
                                     "double values: it is left as it was"});
  EXPECT_EQ(embedded::values(embedded::variable("rec.a")), (std::vector<double>{1}));
  // The refusal is an ordinary warning, not a fault of the engine.
  EXPECT_EQ(w.call.console.find("internal bug"), std::string::npos);
  EXPECT_TRUE(NoTemporary());

  // A field of something that is not a struct cannot be assigned.
  ASSERT_EQ(WriteOnce({4}, 1, "scalar", false).result, 0);
  // Both modes end in the same warning: with no field there to append to, the append comes down to
  // an assignment as well.
  for (bool append : {false, true}) {
    SCOPED_TRACE(append);
    w = WriteOnce({1}, 1, "scalar.f", append);
    EXPECT_NE(w.result, 0);
    EXPECT_EQ(w.call.warnings,
              std::vector<std::string>{"could not assign data to scalar.f, because the "
                                       "assignment produced an error in MATLAB"});
    EXPECT_EQ(embedded::values(embedded::variable("scalar")), (std::vector<double>{4}));
    EXPECT_TRUE(NoTemporary());
  }
}

// Pasted into a command, a target such as "x = 1; y" would run a statement of its own and create
// x. The empty workspace afterwards shows that nothing was run.
TEST(WriteToWorkspace, RefusedTargetsAreNeverEvaluated) {
  for (const char* target : {"a;b", "x = 1; y", "s.f(1)", "", "1x", "a'"}) {
    SCOPED_TRACE(target);
    embedded::clearWorkspace();
    Write w = WriteOnce({1}, 1, target, false);
    EXPECT_FALSE(w.call.failed) << w.call.error;
    EXPECT_EQ(w.result, -1);
    EXPECT_EQ(w.call.warnings,
              std::vector<std::string>{std::string("could not assign array '") + target +
                                       "': illegal name string"});
    EXPECT_TRUE(embedded::variableNames().empty());
  }
  Write w = WriteOnce({1}, 1, nullptr, true);
  EXPECT_EQ(w.result, -1);
  EXPECT_EQ(w.call.warnings,
            std::vector<std::string>{"could not assign array '': illegal name string"});

  embedded::clearWorkspace();
  int result = 0;
  auto none = run([&] {
    TabulaRasa();
    result = mexWriteToWorkspace(nullptr, "res", false);
  });
  EXPECT_EQ(result, -1);
  // The message names the temporary and not "res", because the array is assigned to the temporary
  // first and that step already fails.
  EXPECT_EQ(none.warnings, std::vector<std::string>{"no new content was available for the "
                                                    "requested assignment to 'MEX__TEMP'"});
  EXPECT_TRUE(embedded::variableNames().empty());
}

TEST(Evalf, FailedCommandsReturnNonzero) {
  embedded::clearWorkspace();
  int result = 0;
  const char* last = nullptr;
  std::string lastText, afterClear = "unset";
  auto r = run([&] {
    TabulaRasa();
    // The command becomes no_such_function_7(1), which the host cannot resolve. The message is
    // copied into a string at once, since the calls that follow may change the buffer.
    result = mexEvalf("no_such_function_%d(1)", 7);
    last = mexLastErr(false);
    if (last != nullptr) lastText = last;
    // Passing true clears the message but still returns it; the read after that must give null.
    EXPECT_NE(mexLastErr(true), nullptr);
    const char* cleared = mexLastErr(false);
    afterClear = cleared ? cleared : "";
  });
  EXPECT_FALSE(r.failed) << r.error;
  EXPECT_NE(result, 0);
  EXPECT_FALSE(lastText.empty());
  // Strictly smaller, which leaves room for the terminating NUL.
  EXPECT_LT(lastText.size(), sizeof gLastErrBuffer);
  EXPECT_EQ(afterClear, "");
}

TEST(Evalf, ACutCommandIsRefusedUnevaluated) {
  embedded::clearWorkspace();
  // " = MEX__TEMP; builtin('clear', 'MEX__TEMP')" has 43 characters: a target of 213 makes
  // the command one character too long for the 256-byte buffer.
  std::string target = "t";
  while (target.size() < 213) target += ".f";
  // Adding two characters at a time to "t" gives odd lengths and so reaches 213 exactly. With the
  // other 43 characters that makes 256, and the NUL no longer fits.
  target.resize(213);
  int result = 0;
  const char* last = "unset";
  auto r = run([&] {
    TabulaRasa();
    mxArray* a = makeMatrix(1, 1, {1});
    // The temporary exists, so the command would succeed if it were run. That it is still there
    // afterwards shows that neither half was.
    mexAssignArray(a, "MEX__TEMP");
    mxDestroyArray(a);
    // Empties the host's last error, so a message found afterwards could only come from the
    // command under test.
    mexEvalString("lasterr('')");
    result = mexEvalf("%s = MEX__TEMP; builtin('clear', 'MEX__TEMP')", target.c_str());
    last = mexLastErr(false);
  });
  EXPECT_FALSE(r.failed) << r.error;  // not taken for a user interrupt
  EXPECT_NE(result, 0);
  EXPECT_EQ(last, nullptr);  // the host saw nothing
  EXPECT_NE(embedded::variable("MEX__TEMP"), nullptr);
  EXPECT_EQ(embedded::variable("t"), nullptr);

  // One character shorter fits and runs.
  target.pop_back();
  // Without its last character the target ends in a dot, which is no valid path. Putting g there
  // makes the last field "fg" and keeps the length at 212, so the command has 255 characters.
  if (target.back() == '.') target.back() = 'g';
  auto fits = run([&] {
    TabulaRasa();
    // Uses the temporary that the first run left in the workspace; the second half of the command
    // then clears it.
    result = mexEvalf("%s = MEX__TEMP; builtin('clear', 'MEX__TEMP')", target.c_str());
  });
  EXPECT_FALSE(fits.failed) << fits.error;
  EXPECT_EQ(result, 0);
  EXPECT_NE(embedded::variable(target), nullptr);
  EXPECT_EQ(embedded::variable("MEX__TEMP"), nullptr);
}

}  // namespace
}  // namespace kelvora
