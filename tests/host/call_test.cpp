// One host call: outputs handed back or discarded, errors unwinding the call, console text
// and warnings collected and passed to the sinks.
#include <stdexcept>

#include "host_fixture.h"

namespace kelvora::embedded::testing {
namespace {

using CallTest = HostTest;

// Fills every requested output with a 1 x 1 array holding its position, and prints.
void Numbered(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  (void)prhs;
  mexPrintf("%d in, %d out\n", nrhs, nlhs);
  for (int i = 0; i < nlhs; ++i) {
    // Each slot gets its position counted from 1, so outputs that were swapped or lost show up in
    // their values.
    plhs[i] = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(plhs[i])[0] = i + 1;
  }
}

// Fills the outputs, warns, prints, writes a variable, then fails halfway through.
void FailsLate(int nlhs, mxArray* plhs[], int, const mxArray*[]) {
  for (int i = 0; i < nlhs; ++i) plhs[i] = mxCreateDoubleMatrix(2, 2, mxREAL);
  // No pointer to this array or to the block below leaves the function, so only the host can
  // release them when the call fails.
  mxArray* stray = mxCreateString("made and never destroyed");
  (void)stray;
  mxCalloc(100, 8);
  mexWarnMsgTxt("careful");
  mexPrintf("half");
  // This does not return: it unwinds to the host call, which has to clean up everything made
  // above.
  mexErrMsgTxt("data should be a 3-column double-precision matrix");
}

// Returns its first input unchanged: the output is the caller's own array.
void Echo(int, mxArray* plhs[], int, const mxArray* prhs[]) {
  plhs[0] = const_cast<mxArray*>(prhs[0]);
}

// Assigns only the first slot, whatever number of outputs is requested, even none.
void LeavesSlotEmpty(int, mxArray* plhs[], int, const mxArray*[]) {
  plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
}

TEST_F(CallTest, OutputsComeBackFilledAndOwnedByTheResult) {
  mxArray* in = makeString("x");
  {
    // The inner scope ends the life of the result, and with it the outputs, before the arrays are
    // counted. The same input passed twice counts as two.
    CallResult r = call(Numbered, {in, in}, 3);
    ASSERT_FALSE(r.failed) << r.error;
    ASSERT_EQ(r.outputs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(values(r.outputs[i]), std::vector<double>{i + 1.0});
    EXPECT_EQ(r.console, "2 in, 3 out\n");
    // The move hands over ownership of the outputs. If both results still owned them, each array
    // would be destroyed twice at the end of the scope.
    CallResult moved = std::move(r);
    EXPECT_EQ(values(moved.outputs[2]), std::vector<double>{3.0});
  }
  // The one array still alive is the input, which belongs to the test.
  EXPECT_EQ(liveArrays(), arraysBefore_ + 1) << "the outputs died with their result";
  mxDestroyArray(in);
}

TEST_F(CallTest, AnErrorDiscardsOutputsAndStraysAndHandsBackTheMessage) {
  CallResult r = call(FailsLate, {}, 2);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.error, "data should be a 3-column double-precision matrix");
  // The list keeps the requested length with null in each slot, so indexing a failed result by
  // output position stays within bounds.
  EXPECT_EQ(r.outputs, (std::vector<mxArray*>{nullptr, nullptr}));
  // Text and warnings produced before the error survive it, although the outputs do not.
  EXPECT_EQ(r.console, "half");
  EXPECT_EQ(r.warnings, std::vector<std::string>{"careful"});
  EXPECT_EQ(liveArrays(), arraysBefore_);
  EXPECT_EQ(liveHostBlocks(), blocksBefore_);
  EXPECT_EQ(LastError(), "data should be a 3-column double-precision matrix");

  CallResult next = call(Numbered, {}, 1);  // the host goes on
  EXPECT_FALSE(next.failed);
  EXPECT_EQ(values(next.outputs[0]), std::vector<double>{1.0});
}

TEST_F(CallTest, AnInputPassedThroughIsCopiedSoBothCanBeDestroyed) {
  mxArray* in = makeMatrix(1, 2, {4, 5});
  {
    CallResult r = call(Echo, {in}, 1);
    ASSERT_FALSE(r.failed);
    // Were this the same pointer, the end of the scope would destroy the input and mxDestroyArray
    // below would do so again.
    EXPECT_NE(r.outputs[0], in);
    EXPECT_EQ(values(r.outputs[0]), (std::vector<double>{4, 5}));
  }
  mxDestroyArray(in);
}

TEST_F(CallTest, ARequestedOutputLeftUnassignedFailsTheCall) {
  // Two outputs are requested but slot 1 stays null, which the host turns into an error after the
  // function has returned normally.
  CallResult r = call(LeavesSlotEmpty, {}, 2);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.error, "One or more output arguments not assigned during call.");
  CallResult none = call(LeavesSlotEmpty, {}, 0);  // plhs[0] is "ans": allowed, discarded
  EXPECT_FALSE(none.failed);
  EXPECT_TRUE(none.outputs.empty());
}

TEST_F(CallTest, SinksSeeTextAsItIsProducedAndTheResultCollectsIt) {
  std::string console, warnings;
  setConsoleSink([&](std::string_view s) { console += s; });
  // The bar after each warning makes the number and the limits of the sink's calls visible in one
  // string.
  setWarningSink([&](std::string_view s) { warnings += std::string(s) + "|"; });
  CallResult r = run([] {
    mexPrintf("seed: %d\n", 42);
    mexWarnMsgTxt("could not assign array '1x': illegal name string");
    // Printing an empty string must add nothing to the console text.
    mexPrintf("%s", "");
    mexWarnMsgTxt("second");
  });
  EXPECT_EQ(console, "seed: 42\n");
  EXPECT_EQ(r.console, console);
  EXPECT_EQ(warnings, "could not assign array '1x': illegal name string|second|");
  EXPECT_EQ(r.warnings.size(), 2u);
}

TEST_F(CallTest, TerminalSinksPrintConsoleToStdoutAndWarningsToStderr) {
  // The fixture turns the sinks off before each test, so the terminal ones have to be asked for.
  useTerminalSinks();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  run([] {
    // Width 5 with two decimals pads 3.14 by one blank.
    mexPrintf("%5.2f\n", 3.14159);
    mexWarnMsgTxt("lapse rate fixed");
  });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " 3.14\n");
  // The "Warning: " prefix and the line end are added by the terminal sink, while the result and
  // custom sinks get the bare message.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: lapse rate fixed\n");
}

TEST_F(CallTest, WithoutSinksTextIsOnlyCollectedAndAnErrorOutsideACallIsAnException) {
  setConsoleSink(nullptr);
  setWarningSink(nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  CallResult r = run([] {
    mexPrintf("fitting\n");
    mexWarnMsgTxt("lapse rate fixed");
  });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(r.console, "fitting\n");
  ASSERT_EQ(r.warnings.size(), 1u);
  // The host program made the mistake; it gets an exception, and its process lives on.
  try {
    mexErrMsgTxt("no call");
    // Reached only if mexErrMsgTxt comes back without throwing, which would let the host program
    // run on after an error.
    FAIL() << "mexErrMsgTxt returned";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "kelvora: error outside a host call: no call");
  }
}

TEST_F(CallTest, MexPrintfReturnsTheNumberOfCharacters) {
  int n = 0;
  run([&] { n = mexPrintf("%s=%d\n", "runs", 999); });
  // "runs=999" is 8 characters and the newline makes 9.
  EXPECT_EQ(n, 9);
}

TEST_F(CallTest, NestedCallsKeepTheirOwnTextAndMemory) {
  CallResult inner;
  CallResult outer = run([&] {
    void* kept = mxCalloc(1, 8);
    mexPrintf("outer ");
    // The inner error unwinds only as far as this run, so the outer call carries on and succeeds.
    inner = run([] {
      mxCalloc(1, 8);
      mexPrintf("inner");
      mexErrMsgTxt("inner failed");
    });
    // The inner block is released when its call fails, while the outer call's block must remain:
    // one more than before the test.
    EXPECT_EQ(liveHostBlocks(), blocksBefore_ + 1) << "the outer block is still there";
    // Writes through the outer pointer after the inner clean-up, since the block must still be
    // usable and not merely counted. Its 8 bytes hold exactly one double.
    static_cast<double*>(kept)[0] = 1;
  });
  EXPECT_FALSE(outer.failed);
  EXPECT_TRUE(inner.failed);
  EXPECT_EQ(outer.console, "outer ");
  EXPECT_EQ(inner.console, "inner");
}

}  // namespace
}  // namespace kelvora::embedded::testing
