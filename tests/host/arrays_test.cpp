// Host arrays and the workspace: shapes as the host reports them, text fetches, structs,
// and values copied into the workspace.
#include "host_fixture.h"

namespace kelvora::embedded::testing {
namespace {

using ArrayTest = HostTest;

// M is the first dimension and N the product of all the others, so 2 x 3 x 4 reports M = 2 and N =
// 12. Trailing ones are dropped only down to two dimensions, and a single dimension 7 is filled up
// to 7 x 1.
TEST_F(ArrayTest, DimensionsKeepTwoAndDropTrailingSingletons) {
  struct Row {
    const char* name;
    std::vector<mwSize> set;
    std::vector<size_t> dims;
    size_t m, n, numel;
  } rows[] = {
      {"matrix", {4, 3}, {4, 3}, 4, 3, 12},
      {"ten dimensions, mostly 1", {2, 5, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 5}, 2, 5, 10},
      {"three dimensions", {2, 3, 4, 1}, {2, 3, 4}, 2, 12, 24},
      {"one dimension", {7}, {7, 1}, 7, 1, 7},
      {"zero rows", {0, 4}, {0, 4}, 0, 4, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The array starts as 0 x 0, so whatever shape is reported below comes from mxSetDimensions
    // alone.
    mxArray* a = mxCreateDoubleMatrix(0, 0, mxREAL);
    ASSERT_EQ(mxSetDimensions(a, row.set.data(), row.set.size()), 0);
    EXPECT_EQ(dims(a), row.dims);
    EXPECT_EQ(mxGetNumberOfDimensions(a), row.dims.size());
    EXPECT_EQ(mxGetDimensions(a)[0], row.dims[0]);
    EXPECT_EQ(mxGetM(a), row.m);
    EXPECT_EQ(mxGetN(a), row.n);
    EXPECT_EQ(mxGetNumberOfElements(a), row.numel);
    mxDestroyArray(a);
  }
}

TEST_F(ArrayTest, ClassTestsTellTheKindsApart) {
  mxArray* d = mxCreateDoubleMatrix(2, 3, mxREAL);
  mxArray* c = mxCreateDoubleMatrix(2, 3, mxCOMPLEX);
  mxArray* t = makeString("#SHAPE logistic");
  mxArray* s = makeStruct();
  EXPECT_TRUE(mxIsDouble(d) && !mxIsComplex(d) && !mxIsChar(d) && !mxIsStruct(d));
  EXPECT_TRUE(mxIsDouble(c) && mxIsComplex(c));
  // Text is a single row with one column per character: "#SHAPE" is 6, the blank 1 and "logistic"
  // 8, which makes 15.
  EXPECT_TRUE(mxIsChar(t) && !mxIsDouble(t) && mxGetM(t) == 1 && mxGetN(t) == 15);
  EXPECT_TRUE(mxIsStruct(s) && !mxIsDouble(s) && mxGetNumberOfElements(s) == 1);
  EXPECT_FALSE(mxIsSparse(d));
  // Text has no double data, so code that reads numbers through mxGetPr must test the class first.
  EXPECT_EQ(mxGetPr(t), nullptr);
  EXPECT_EQ(values(d), std::vector<double>(6, 0.0)) << "new arrays are zero";
  for (mxArray* a : {d, c, t, s}) mxDestroyArray(a);
}

// The buffer length includes the terminator, so "-t" needs 3. With 2 only "-" fits and the result
// is 1. An array that is not text also gives 1, but still leaves an empty, terminated string.
TEST_F(ArrayTest, GetStringTerminatesAndFlagsTruncation) {
  mxArray* t = makeString("-t");
  mxArray* d = makeMatrix(1, 1, {1});
  struct Row {
    const char* name;
    const mxArray* a;
    mwSize buflen;
    int rc;
    std::string got;
  } rows[] = {
      {"fits", t, 10, 0, "-t"},
      {"fits exactly", t, 3, 0, "-t"},
      {"truncated", t, 2, 1, "-"},
      {"not text", d, 10, 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    char buf[16];
    // Without this fill a missing terminator could go unnoticed, as the buffer might happen to
    // hold zeros.
    std::fill(std::begin(buf), std::end(buf), 'X');
    EXPECT_EQ(mxGetString(row.a, buf, row.buflen), row.rc);
    EXPECT_EQ(std::string(buf), row.got);
  }
  // With length 0 there is no room even for the terminator, so the call reports failure and the
  // null buffer must not be written.
  EXPECT_EQ(mxGetString(t, nullptr, 0), 1);
  mxArray* empty = mxCreateString("");
  EXPECT_EQ(mxGetNumberOfElements(empty), 0u);
  for (mxArray* a : {t, d, empty}) mxDestroyArray(a);
}

TEST_F(ArrayTest, StructFieldsKeepCreationOrderAndReplaceInPlace) {
  mxArray* s = makeStruct();
  // The struct takes over the value: nothing here destroys it, and the fixture's leak check has to
  // pass after the struct is gone.
  setField(s, "est", makeMatrix(1, 1, {1}));
  setField(s, "sim", makeMatrix(1, 1, {2}));
  // A null value still creates the field, which then reads as a 0 x 0 array.
  setField(s, "cpe", nullptr);
  // Replacing a value keeps the field's position, so "est" stays first in the list below.
  setField(s, "est", makeMatrix(1, 1, {3}));
  EXPECT_EQ(fieldNames(s), (std::vector<std::string>{"est", "sim", "cpe"}));
  EXPECT_EQ(values(mxGetField(s, 0, "est")), std::vector<double>{3});
  EXPECT_EQ(dims(mxGetField(s, 0, "cpe")), (std::vector<size_t>{0, 0}));
  // An unknown name and an element index beyond the 1 x 1 struct both give null rather than an
  // error.
  EXPECT_EQ(mxGetField(s, 0, "lims"), nullptr);
  EXPECT_EQ(mxGetField(s, 1, "est"), nullptr);
  mxArray* field = mxGetField(s, 0, "sim");
  CallResult r = run([&] { mxDestroyArray(field); });
  EXPECT_EQ(r.warnings.size(), 1u) << "a field belongs to its struct";
  mxDestroyArray(s);  // and goes with it
}

TEST_F(ArrayTest, WorkspaceHoldsCopies) {
  mxArray* a = makeMatrix(1, 2, {1, 2});
  putVariable("b", a);
  run([&] { EXPECT_EQ(mexPutVariable("caller", "a", a), 0); });
  // If the workspace shared data with the array, the variable would now read 99 in place of 1.
  mxGetPr(a)[0] = 99;
  mxDestroyArray(a);
  EXPECT_EQ(values(variable("a")), (std::vector<double>{1, 2}));
  // The names come back sorted: "b" was put first but is listed second.
  EXPECT_EQ(variableNames(), (std::vector<std::string>{"a", "b"}));
  const mxArray* p = nullptr;
  run([&] { p = mexGetVariablePtr("caller", "a"); });
  // The pointer is the workspace's own value and not a copy, which is why destroying it below is
  // met with a warning and the variable stays.
  EXPECT_EQ(p, variable("a"));
  CallResult r = run([&] { mxDestroyArray(const_cast<mxArray*>(p)); });
  EXPECT_EQ(r.warnings.size(), 1u) << "the workspace's value is not the engine's to destroy";
  EXPECT_NE(variable("a"), nullptr);
}

// A name must begin with a letter and go on with letters, digits or underscores. "caller" and
// "base" are accepted and "global" is refused even with a good name.
TEST_F(ArrayTest, PutVariableRefusesBadNamesAndWorkspaces) {
  mxArray* a = makeMatrix(1, 1, {1});
  struct Row {
    const char* workspace;
    const char* name;
    int rc;
  } rows[] = {
      {"caller", "MEX__TEMP", 0}, {"base", "x1_y", 0}, {"global", "x", 1}, {"caller", "1x", 1},
      {"caller", "_x", 1},        {"caller", "a-b", 1}, {"caller", "a.b", 1}, {"caller", "", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.workspace) + " " + row.name);
    // Starting at -1 tells a callback that never ran from both expected results.
    int rc = -1;
    run([&] { rc = mexPutVariable(row.workspace, row.name, a); });
    EXPECT_EQ(rc, row.rc);
  }
  // Names put under "caller" and "base" appear in one list, and none of the refused names left a
  // variable behind.
  EXPECT_EQ(variableNames(), (std::vector<std::string>{"MEX__TEMP", "x1_y"}));
  run([&] { EXPECT_NE(mexPutVariable("caller", "y", nullptr), 0); });
  mxDestroyArray(a);
}

}  // namespace
}  // namespace kelvora::embedded::testing
