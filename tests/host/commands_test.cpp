// The host commands of the workspace write-back, the struct probe, the flush and lasterr:
// what each does to the workspace, and that a failing one changes nothing.
#include "host_fixture.h"

namespace kelvora::embedded::testing {
namespace {

// One expected or prepared variable. The path may be dotted to reach a struct field, as in
// "fit.est".
struct Value {
  std::string path;
  // Check prepares values from the first two entries only, so rows can set up matrices but no
  // arrays of higher dimension. Afterwards the whole list is compared.
  std::vector<size_t> dims;
  std::vector<double> values;  // column-major
};

struct Row {
  const char* name;
  std::vector<Value> before;  // the workspace before the command
  std::string command;
  std::string error;          // "" when the command succeeds
  std::vector<Value> after;   // values that must be there afterwards
  // Paths that must lead to nothing afterwards, be it a variable such as MEX__TEMP or a field such
  // as s.b.
  std::vector<std::string> absent;
};

class CommandTest : public HostTest {
 protected:
  // Builds the workspace of the row, runs its command in a host call of its own, and compares the
  // result, the last error and the variables. Values in the workspace that the row names in
  // neither after nor absent are not checked.
  void Check(const Row& row) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty workspace, so that no variable of an earlier row can make it
    // pass or fail.
    clearWorkspace();
    // A successful command leaves the last error as it was, so a message from an earlier failing
    // row would otherwise break the check for "" below.
    ClearLastError();
    for (const Value& v : row.before) Put(v.path, v.dims[0], v.dims[1], v.values);
    const int rc = Eval(row.command);
    if (row.error.empty()) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(LastError(), "");
    } else {
      EXPECT_NE(rc, 0);
      EXPECT_EQ(LastError(), row.error);
    }
    for (const Value& v : row.after) {
      SCOPED_TRACE(v.path);
      const mxArray* a = variable(v.path);
      // Leaves Check before dims and values would read a null array. The caller's loop still goes
      // on to the next row.
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(dims(a), v.dims);
      EXPECT_EQ(values(a), v.values);
    }
    for (const std::string& path : row.absent) EXPECT_EQ(variable(path), nullptr) << path;
  }
};

// The usual temporary, a 1 x 3 row. Rows that expect a failure list it again under after, because
// a command that fails at its assignment must not reach the clear.
const Value kTemp13{"MEX__TEMP", {1, 3}, {7, 8, 9}};

// Assigning to a path creates the structs that are lacking and turns an empty [] into one, but a
// scalar or matrix on the way is an error. In that case both the target and the temporary keep
// their values.
TEST_F(CommandTest, ReplaceCreatesOrOverwritesTheTargetAndClearsTheTemporary) {
  const Row rows[] = {
      {"new variable", {kTemp13}, "x = MEX__TEMP; builtin('clear', 'MEX__TEMP')", "",
       {{"x", {1, 3}, {7, 8, 9}}}, {"MEX__TEMP"}},
      {"overwrite", {{"x", {2, 2}, {1, 2, 3, 4}}, kTemp13}, "x = MEX__TEMP; builtin('clear', 'MEX__TEMP')", "",
       {{"x", {1, 3}, {7, 8, 9}}}, {"MEX__TEMP"}},
      {"new struct field", {kTemp13}, "fit.est = MEX__TEMP; builtin('clear', 'MEX__TEMP')", "",
       {{"fit.est", {1, 3}, {7, 8, 9}}}, {"MEX__TEMP"}},
      {"nested structs made as needed", {kTemp13}, "a.b.c = MEX__TEMP; builtin('clear', 'MEX__TEMP')", "",
       {{"a.b.c", {1, 3}, {7, 8, 9}}}, {}},
      {"field added beside others", {{"fit.sim", {1, 1}, {5}}, kTemp13},
       "fit.est = MEX__TEMP; builtin('clear', 'MEX__TEMP')", "",
       {{"fit.sim", {1, 1}, {5}}, {"fit.est", {1, 3}, {7, 8, 9}}}, {}},
      {"an empty [] becomes a struct", {{"s", {0, 0}, {}}, kTemp13},
       "s.f = MEX__TEMP; builtin('clear', 'MEX__TEMP')", "", {{"s.f", {1, 3}, {7, 8, 9}}}, {}},
      // Another temporary when the user holds MEX__TEMP; a variable named clear hides nothing.
      {"numbered temporary", {{"MEX__TEMP", {1, 1}, {5}}, {"MEX__TEMP_2", {1, 3}, {7, 8, 9}}},
       "x = MEX__TEMP_2; builtin('clear', 'MEX__TEMP_2')", "",
       {{"x", {1, 3}, {7, 8, 9}}, {"MEX__TEMP", {1, 1}, {5}}}, {"MEX__TEMP_2"}},
      {"target named clear", {kTemp13}, "clear = MEX__TEMP; builtin('clear', 'MEX__TEMP')", "",
       {{"clear", {1, 3}, {7, 8, 9}}}, {"MEX__TEMP"}},
      {"blanks are free", {kTemp13}, "  x=MEX__TEMP ;builtin( 'clear' ,'MEX__TEMP' );", "",
       {{"x", {1, 3}, {7, 8, 9}}}, {}},
      {"no temporary", {{"x", {1, 1}, {1}}}, "x = MEX__TEMP; builtin('clear', 'MEX__TEMP')",
       "'MEX__TEMP' undefined", {{"x", {1, 1}, {1}}}, {}},
      {"field of a scalar", {{"x", {1, 1}, {1}}, kTemp13}, "x.f = MEX__TEMP; builtin('clear', 'MEX__TEMP')",
       "scalar cannot be indexed with .", {{"x", {1, 1}, {1}}, kTemp13}, {}},
      {"field of a matrix", {{"x", {1, 2}, {1, 2}}, kTemp13}, "x.f.g = MEX__TEMP; builtin('clear', 'MEX__TEMP')",
       "matrix cannot be indexed with .", {{"x", {1, 2}, {1, 2}}, kTemp13}, {}},
  };
  for (const Row& row : rows) Check(row);
}

// Data is column-major: the 2 x 3 value 1..6 has the rows 1 3 5 and 2 4 6, and adding 7 8 9 gives
// the columns 1 2 7, 3 4 8 and 5 6 9. A 0 x 0 operand is skipped whatever the other's width,
// whereas 0 x 4 still has a width and fails against 1 x 3.
TEST_F(CommandTest, AppendStacksRowsOrFailsLeavingEverythingAsItWas) {
  const Row rows[] = {
      {"rows below the old value", {{"x", {2, 3}, {1, 2, 3, 4, 5, 6}}, kTemp13},
       "x = [[x];MEX__TEMP]; builtin('clear', 'MEX__TEMP')", "",
       {{"x", {3, 3}, {1, 2, 7, 3, 4, 8, 5, 6, 9}}}, {"MEX__TEMP"}},
      {"an empty [] stacks as nothing", {{"x", {0, 0}, {}}, kTemp13},
       "x = [[x];MEX__TEMP]; builtin('clear', 'MEX__TEMP')", "", {{"x", {1, 3}, {7, 8, 9}}}, {}},
      {"appending nothing", {{"x", {1, 3}, {1, 2, 3}}, {"MEX__TEMP", {0, 0}, {}}},
       "x = [[x];MEX__TEMP]; builtin('clear', 'MEX__TEMP')", "", {{"x", {1, 3}, {1, 2, 3}}}, {}},
      {"0 rows of the right width", {{"x", {0, 3}, {}}, kTemp13},
       "x = [[x];MEX__TEMP]; builtin('clear', 'MEX__TEMP')", "", {{"x", {1, 3}, {7, 8, 9}}}, {}},
      {"struct field", {{"tl.lims", {1, 3}, {1, 2, 3}}, kTemp13},
       "tl.lims = [[tl.lims];MEX__TEMP]; builtin('clear', 'MEX__TEMP')", "",
       {{"tl.lims", {2, 3}, {1, 7, 2, 8, 3, 9}}}, {}},
      {"undefined target", {kTemp13}, "x = [[x];MEX__TEMP]; builtin('clear', 'MEX__TEMP')", "'x' undefined",
       {kTemp13}, {"x"}},
      {"missing field", {{"s.a", {1, 1}, {1}}, kTemp13},
       "s.b = [[s.b];MEX__TEMP]; builtin('clear', 'MEX__TEMP')", "structure has no member 'b'",
       {{"s.a", {1, 1}, {1}}, kTemp13}, {"s.b"}},
      {"mismatched columns", {{"x", {1, 2}, {1, 2}}, kTemp13},
       "x = [[x];MEX__TEMP]; builtin('clear', 'MEX__TEMP')", "vertical dimensions mismatch (1x2 vs 1x3)",
       {{"x", {1, 2}, {1, 2}}, kTemp13}, {}},
      {"0 rows of the wrong width", {{"x", {0, 4}, {}}, kTemp13},
       "x = [[x];MEX__TEMP]; builtin('clear', 'MEX__TEMP')", "vertical dimensions mismatch (0x4 vs 1x3)",
       {{"x", {0, 4}, {}}}, {}},
      {"no temporary", {{"x", {1, 3}, {1, 2, 3}}}, "x = [[x];MEX__TEMP]; builtin('clear', 'MEX__TEMP')",
       "'MEX__TEMP' undefined", {{"x", {1, 3}, {1, 2, 3}}}, {}},
  };
  for (const Row& row : rows) Check(row);
}

TEST_F(CommandTest, AppendingToAStructIsAConcatenationError) {
  Put("s.a", 1, 1, {1});
  // The temporary is 1 x 1, which is why the message below calls it 'scalar'.
  Put("MEX__TEMP", 1, 1, {2});
  EXPECT_NE(Eval("s = [[s];MEX__TEMP]; builtin('clear', 'MEX__TEMP')"), 0);
  EXPECT_EQ(LastError(), "concatenation operator not implemented for 'struct' by 'scalar' operations");
}

TEST_F(CommandTest, AppendKeepsTrailingDimensions) {
  mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
  const mwSize d[3] = {1, 2, 2};
  run([&] {
    // The array was made with room for one element. Its data is exchanged for a block of four
    // before the shape becomes 1 x 2 x 2, so the shape never claims more elements than are stored.
    mxFree(mxGetPr(a));
    // The array takes over the block: it is still in use when the call ends, and no mxFree
    // follows, only mxDestroyArray.
    mxSetPr(a, static_cast<double*>(mxCalloc(4, sizeof(double))));
    mxSetDimensions(a, d, 3);
    for (int i = 0; i < 4; ++i) mxGetPr(a)[i] = i + 1;
    mexPutVariable("caller", "x", a);
    mexPutVariable("caller", "MEX__TEMP", a);
    EXPECT_EQ(mexEvalString("x = [[x];MEX__TEMP]; builtin('clear', 'MEX__TEMP')"), 0);
  });
  mxDestroyArray(a);
  // Only the first dimension grows, 1 + 1 = 2, while the other two have to agree and are kept.
  EXPECT_EQ(dims(variable("x")), (std::vector<size_t>{2, 2, 2}));
  // Each column of the operands holds one element, so stacking the array on itself puts every
  // element next to its twin.
  EXPECT_EQ(values(variable("x")), (std::vector<double>{1, 1, 2, 2, 3, 3, 4, 4}));
}

// The probe assigns a struct to MEX__TEMP and clears it again, so an earlier value of that name is
// gone too. Clearing a temporary that does not exist is no error.
TEST_F(CommandTest, ProbeClearAndFlushLeaveOnlyWhatTheySay) {
  const Row rows[] = {
      {"struct probe", {}, "MEX__TEMP = builtin('struct', 'a', 1); builtin('clear', 'MEX__TEMP')", "", {}, {"MEX__TEMP"}},
      {"struct probe over a temporary", {kTemp13},
       "MEX__TEMP = builtin('struct', 'a', 1); builtin('clear', 'MEX__TEMP')", "", {}, {"MEX__TEMP"}},
      {"clear", {kTemp13, {"x", {1, 1}, {1}}}, "builtin('clear', 'MEX__TEMP')", "", {{"x", {1, 1}, {1}}},
       {"MEX__TEMP"}},
      {"clear without a temporary", {}, "builtin('clear', 'MEX__TEMP')", "", {}, {}},
      {"flush", {kTemp13}, "disp('')", "", {kTemp13}, {}},
  };
  for (const Row& row : rows) Check(row);
  CallResult r = run([] { mexEvalString("disp('')"); });
  EXPECT_EQ(r.console, "") << "the flush prints nothing itself";
}

// Several commands begin like a supported one or lack only its end. The command has to match as a
// whole before anything is carried out, so a valid beginning has no effect either.
TEST_F(CommandTest, AnyOtherCommandIsAParseErrorAndChangesNothing) {
  const char* const commands[] = {
      "input('press return... ', 's');",
      "x = 1",
      "clear x",
      "disp('hello')",
      "x = MEX__TEMP",
      "x = [[y];MEX__TEMP]; builtin('clear', 'MEX__TEMP'); system('rm -rf /')",
      "x.1 = MEX__TEMP; builtin('clear', 'MEX__TEMP')",
      "_x = MEX__TEMP; builtin('clear', 'MEX__TEMP')",
      "x-y = MEX__TEMP; builtin('clear', 'MEX__TEMP')",
      "x = MEX__TEMP; builtin('clear', 'MEX__TEMP'); builtin('clear', 'MEX__TEMP')",
      "MEX__TEMP = struct('b', 2); builtin('clear', 'MEX__TEMP')",
      "disp('",
      "",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    clearWorkspace();
    // With the temporary present, a command such as "x = MEX__TEMP" has all it needs to run, so
    // its refusal can only come from its form.
    Put("MEX__TEMP", 1, 3, {7, 8, 9});
    EXPECT_NE(Eval(command), 0);
    EXPECT_EQ(LastError(), "parse error: command not supported by the embedded host");
    // The list shows both that no target was created and that the temporary was not cleared.
    EXPECT_EQ(variableNames(), std::vector<std::string>{"MEX__TEMP"});
  }
  int rc = 0;
  // A null command must come back as a failure with a nonzero result.
  run([&] { rc = mexEvalString(nullptr); });
  EXPECT_NE(rc, 0);
}

TEST_F(CommandTest, NamesOf64CharactersAreRefused) {
  // The longest accepted name has 63 characters, so these two lie on either side of the limit.
  const std::string ok(63, 'a'), tooLong(64, 'a');
  Put("MEX__TEMP", 1, 1, {1});
  EXPECT_EQ(Eval(ok + " = MEX__TEMP; builtin('clear', 'MEX__TEMP')"), 0);
  // The first command cleared the temporary. Without a new one the second would fail for lack of
  // it, whatever the length of the name.
  Put("MEX__TEMP", 1, 1, {1});
  EXPECT_NE(Eval(tooLong + " = MEX__TEMP; builtin('clear', 'MEX__TEMP')"), 0);
  EXPECT_EQ(variable(tooLong), nullptr);
}

TEST_F(CommandTest, LasterrReturnsSetsAndClearsTheLastError) {
  EXPECT_NE(Eval("x = [[x];MEX__TEMP]; builtin('clear', 'MEX__TEMP')"), 0);
  // Neither x nor the temporary exists here, and the message names x: the target is looked up
  // first.
  EXPECT_EQ(LastError(), "'x' undefined");
  EXPECT_EQ(Eval("lasterr('')"), 0);
  EXPECT_EQ(LastError(), "");

  run([] {
    mxArray* in = mxCreateString("set by the engine");
    mxArray* previous = nullptr;
    // The call passes one output slot and one input. Both arrays are destroyed below by the code
    // that called, not left to the host.
    EXPECT_EQ(mexCallMATLAB(1, &previous, 1, &in, "lasterr"), 0);
    EXPECT_EQ(text(previous), "");  // lasterr(msg) returns the message it replaces
    mxDestroyArray(previous);
    mxDestroyArray(in);
  });
  // LastError fetches the message in a host call of its own, so the message outlives the call that
  // set it.
  EXPECT_EQ(LastError(), "set by the engine");
  EXPECT_EQ(Eval("builtin('clear', 'MEX__TEMP')"), 0);
  EXPECT_EQ(LastError(), "set by the engine") << "a successful command keeps it";

  int rc = 0;
  // A pointer that is neither null nor valid, so the check below proves that the failing call
  // itself sets the output to null.
  mxArray* out = reinterpret_cast<mxArray*>(1);
  run([&] { rc = mexCallMATLAB(1, &out, 0, nullptr, "version"); });
  EXPECT_NE(rc, 0);
  EXPECT_EQ(out, nullptr);
  // An unknown function fails through the result and the last error, in the same wording as an
  // undefined variable, and does not unwind the call.
  EXPECT_EQ(LastError(), "'version' undefined");
}

}  // namespace
}  // namespace kelvora::embedded::testing
