// Host memory: what a call leaves behind is reclaimed, persistent blocks survive, adopted
// blocks live and die with their array, and misuse never frees twice.
#include <cstring>

#include "host_fixture.h"

namespace kelvora::embedded::testing {
namespace {

using MemoryTest = HostTest;

// Each test makes its host calls inside run(), which hands back a CallResult with the failure
// flag, error text and warnings of that call. Leaks are then judged from outside by comparing
// liveHostBlocks() with a count taken earlier, either a local one or the fixture's blocksBefore_.
// Storage owned by an array is not part of that count, so tests that let an array outlive the call
// read its values and destroy it themselves.
TEST_F(MemoryTest, BlocksOfACallAreReclaimedWhetherItEndsNormallyOrByError) {
  struct Row {
    const char* name;
    bool fail;
  } rows[] = {{"normal end", false}, {"aborted", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t before = liveHostBlocks();
    CallResult r = run([&] {
      for (int i = 0; i < 5; ++i) mxCalloc(10, 8);
      void* grown = mxRealloc(mxCalloc(4, 8), 400);
      ASSERT_NE(grown, nullptr);
      // Five loop blocks plus one: mxRealloc replaces the 32-byte block with the 400-byte one, so
      // the pair counts once.
      EXPECT_EQ(liveHostBlocks(), before + 6);
      if (row.fail) mexErrMsgTxt("boom");
    });
    EXPECT_EQ(r.failed, row.fail);
    EXPECT_EQ(liveHostBlocks(), before);
  }
}

TEST_F(MemoryTest, CallocZeroFillsAndReallocKeepsContentsAndClearsGrowth) {
  run([] {
    auto* p = static_cast<unsigned char*>(mxCalloc(16, 1));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0) << i;
    std::memset(p, 7, 16);
    p = static_cast<unsigned char*>(mxRealloc(p, 64));
    // Only the first 16 bytes were set to 7; bytes 16 to 63 are new and must read 0.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 7) << i;
    for (int i = 16; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;
    EXPECT_NE(mxCalloc(0, 8), nullptr) << "an empty request still gives a freeable block";
  });
}

TEST_F(MemoryTest, PersistentBlocksSurviveTheCallUntilFreed) {
  void* kept = nullptr;
  run([&] {
    kept = mxCalloc(3, 8);
    mexMakeMemoryPersistent(kept);
    mxCalloc(3, 8);  // reclaimed
  });
  EXPECT_EQ(liveHostBlocks(), blocksBefore_ + 1);
  // Index 2 is the last of the three doubles, so the write reaches the end of the block.
  static_cast<double*>(kept)[2] = 1.5;  // still valid memory (ASan would object otherwise)
  mxFree(kept);
  EXPECT_EQ(liveHostBlocks(), blocksBefore_);
}

// The write-back pattern: a 1 x 1 array gives up its own storage and adopts an engine block.
TEST_F(MemoryTest, AnAdoptedBlockBelongsToItsArray) {
  mxArray* result = nullptr;
  CallResult r = run([&] {
    auto* block = static_cast<double*>(mxCalloc(6, sizeof(double)));
    for (int i = 0; i < 6; ++i) block[i] = i + 0.5;
    mexMakeMemoryPersistent(block);
    result = mxCreateDoubleMatrix(1, 1, mxREAL);
    // Freeing the array's own storage also clears its data pointer, so the array does not keep a
    // dangling one before it adopts the block.
    mxFree(mxGetPr(result));
    EXPECT_EQ(mxGetPr(result), nullptr);
    mxSetPr(result, block);
    // 2 x 3 x 1 gives 6 elements, exactly the block's length; the trailing 1 is dropped, so dims()
    // later reports {2, 3}.
    const mwSize d[3] = {2, 3, 1};
    EXPECT_EQ(mxSetDimensions(result, d, 3), 0);
  });
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(liveHostBlocks(), blocksBefore_) << "the block is the array's now";
  EXPECT_EQ(dims(result), (std::vector<size_t>{2, 3}));
  EXPECT_EQ(values(result), (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5}));
  mxDestroyArray(result);  // frees the block with it (ASan: no leak, no double free)
}

TEST_F(MemoryTest, ANonPersistentAdoptedBlockIsNotReclaimedUnderItsArray) {
  mxArray* result = nullptr;
  run([&] {
    result = mxCreateDoubleMatrix(0, 0, mxREAL);
    auto* block = static_cast<double*>(mxCalloc(2, sizeof(double)));
    // Element 0 is left unwritten, so the expected {0, 9} also relies on the zero fill of
    // mxCalloc.
    block[1] = 9;
    mxSetPr(result, block);
    const mwSize d[2] = {1, 2};
    mxSetDimensions(result, d, 2);
  });
  // Read after the call has ended: adoption alone, without mexMakeMemoryPersistent, must have kept
  // the block alive.
  EXPECT_EQ(values(result), (std::vector<double>{0, 9}));
  mxDestroyArray(result);
}

TEST_F(MemoryTest, MisuseIsReportedAndNeverFreesTwice) {
  // A stack address stands in for a pointer the host never handed out.
  double local = 0;
  struct Row {
    const char* name;
    std::function<void()> misuse;
  } rows[] = {
      {"mxFree of a block the host never gave", [&] { mxFree(&local); }},
      {"mxFree twice",
       [] {
         void* p = mxCalloc(1, 8);
         mxFree(p);
         mxFree(p);
       }},
      {"mxRealloc of a foreign block", [&] { EXPECT_EQ(mxRealloc(&local, 16), nullptr); }},
      {"persistent foreign block", [&] { mexMakeMemoryPersistent(&local); }},
      {"mxSetPr with a foreign block",
       [&] {
         mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
         mxSetPr(a, &local);
         mxDestroyArray(a);
       }},
      {"mxSetPr with another array's data",
       [&] {
         mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
         mxArray* b = mxCreateDoubleMatrix(1, 1, mxREAL);
         // The block already belongs to a, so b must not take it; otherwise the two destroys below
         // would free it twice.
         mxSetPr(b, mxGetPr(a));
         mxDestroyArray(a);
         mxDestroyArray(b);
       }},
      {"mxDestroyArray twice",
       [] {
         mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
         mxDestroyArray(a);
         mxDestroyArray(a);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CallResult r = run(row.misuse);
    EXPECT_FALSE(r.failed);
    // Exactly one: the misuse itself warns, and the valid frees and destroys around it must add
    // nothing.
    ASSERT_EQ(r.warnings.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(r.warnings[0].rfind("embedded host: ", 0), 0u) << r.warnings[0];
  }
  CallResult quiet = run([] { mxFree(nullptr); });
  EXPECT_TRUE(quiet.warnings.empty()) << "freeing null is allowed";
}

}  // namespace
}  // namespace kelvora::embedded::testing
