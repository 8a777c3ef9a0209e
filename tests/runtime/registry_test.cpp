/*
 * Checks the registry that tracks blocks from New: slot use, refusal of misuse, leak reports,
 * protection, and cleanup after an aborted call. Each test works inside an embedded run that
 * begins with TabulaRasa, and carries addresses and flags out through captured variables. Errors
 * and console text are read from the run's result afterwards. Several tests also compare the
 * host's count of live blocks before and after, which shows whether memory really went back rather
 * than just leaving the table.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "helpers.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

using embedded::run;

// Rebuilds the first line of a leak report, since the address is known only at run time. Its hex
// digits are upper case here, whereas the unlisted-block messages below use lower case.
std::string Header(const void* block, unsigned count, unsigned size) {
  char line[128];
  snprintf(line, sizeof line, "Memory leak @ 0x%08" PRIXPTR ":  %6u x %u bytes\n",
           reinterpret_cast<uintptr_t>(block), count, size);
  return line;
}

// Slots in use, counted from the table itself.
unsigned LiveSlots() {
  unsigned n = 0;
  // The flag is tested before each read of gBlock, because the table exists only once a first
  // allocation has built it.
  for (uint32_t i = 0; gBlocksInited && i < gMaxBlocks; i++) n += gBlock[i] != nullptr;
  return n;
}

// Filling each slot must succeed. The second run differs only in its <=, which asks for one block
// more than the table holds and so must fail.
TEST(Registry, HoldsExactlyItsSlotsOfLiveBlocks) {
  unsigned live = 0;
  auto full = run([&] {
    TabulaRasa();
    for (uint32_t i = 0; i < gMaxBlocks; i++) New<double>(2);
    live = LiveSlots();
  });
  EXPECT_FALSE(full.failed) << full.error;
  EXPECT_EQ(live, gMaxBlocks);

  auto over = run([] {
    TabulaRasa();
    for (uint32_t i = 0; i <= gMaxBlocks; i++) New<double>(2);
  });
  EXPECT_TRUE(over.failed);
  EXPECT_EQ(over.error, "run out of table space to allocate new pointers");
}

TEST(Registry, NewBlocksAreZeroAndTakeTheLowestFreeSlot) {
  auto r = run([] {
    TabulaRasa();
    std::vector<double*> blocks;
    for (int i = 0; i < 10; i++) blocks.push_back(New<double>(5));
    for (double* b : blocks)
      for (int j = 0; j < 5; j++) EXPECT_EQ(b[j], 0.0);
    // Ten blocks fill slots 0 to 9. After slot 3 is emptied, the next New must reuse it rather
    // than take slot 10, which therefore stays null at the end.
    EXPECT_EQ(gBlock[3], blocks[3]);
    Destroy(blocks[3]);
    EXPECT_EQ(gBlock[3], nullptr);
    double* again = New<double>(7);
    EXPECT_EQ(gBlock[3], again);
    EXPECT_EQ(gNumberOfElements[3], 7u);
    EXPECT_EQ(gElementSize[3], 8u);
    EXPECT_EQ(gBlock[10], nullptr);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(Registry, MisuseIsRefused) {
  // The body passes its block out through a pointer because some messages contain the address. The
  // expected text can thus be built only after the run, and it uses the address as a number
  // without reading the block.
  struct Row {
    const char* name;
    void (*body)(void** block);
    std::string (*expected)(void* block);
  };
  // The names matter: the loop below frees the block of a row whose name contains "protect". A new
  // row that leaves a protected block behind needs that word, or the block leaks; a row whose
  // block is swept must not have it, or it is freed twice.
  const Row rows[] = {
      {"double free",
       [](void** b) {
         *b = New<double>(1);
         Destroy(*b);
         Destroy(*b);
       },
       [](void* b) {
         char s[96];
         snprintf(s, sizeof s, "attempt to free unlisted block 0x%08" PRIxPTR,
                  reinterpret_cast<uintptr_t>(b));
         return std::string(s);
       }},
      {"destroy a protected block",
       [](void** b) {
         *b = New<double>(1);
         // Protection takes the block off the registry's list, so Destroy reports it in the same
         // words as a block already freed.
         ProtectBlock(*b);
         Destroy(*b);
       },
       [](void* b) {
         char s[96];
         snprintf(s, sizeof s, "attempt to free unlisted block 0x%08" PRIxPTR,
                  reinterpret_cast<uintptr_t>(b));
         return std::string(s);
       }},
      {"resize a protected block",
       [](void** b) {
         *b = New<double>(1);
         ProtectBlock(*b);
         ResizeBlock(*b, 4);
       },
       [](void*) { return std::string("Illegal operation: attempt to resize an unallocated block"); }},
      {"resize null",
       [](void** b) {
         *b = nullptr;
         // This allocation builds the registry, so that the null pointer is looked up in a live
         // table.
         New<double>(1);
         ResizeBlock(nullptr, 4);
       },
       [](void*) { return std::string("Illegal operation: attempt to resize an unallocated block"); }},
      {"protect twice",
       [](void** b) {
         *b = New<double>(1);
         ProtectBlock(*b);
         ProtectBlock(*b);
       },
       [](void* b) {
         char s[128];
         snprintf(s, sizeof s,
                  "Cannot protect block %" PRIXPTR
                  ": may be already protected, or not created with New()",
                  reinterpret_cast<uintptr_t>(b));
         return std::string(s);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    void* block = nullptr;
    auto r = run([&] {
      TabulaRasa();
      row.body(&block);
    });
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, row.expected(block));
    // A protected block is the host's: it survives the aborted call.
    if (std::strstr(row.name, "protect") != nullptr) mxFree(block);
  }

  // Before the registry exists, Destroy accepts even an address that never came from New. Once it
  // is built, a null pointer is still ignored.
  static int marker = 0;
  auto harmless = run([] {
    TabulaRasa();
    Destroy(nullptr);  // before the first allocation of the call
    Destroy(&marker);
    New<char>(1);
    Destroy(nullptr);
  });
  EXPECT_FALSE(harmless.failed) << harmless.error;
}

// Protection hands the block to the host: the leak report skips it, and the host's count stays one
// higher after the run until mxFree.
TEST(Registry, ProtectedBlockOutlivesTheCallUnreported) {
  size_t before = embedded::liveHostBlocks();
  void* kept = nullptr;
  bool reported = true;
  auto r = run([&] {
    TabulaRasa();
    kept = New<double>(3);
    ProtectBlock(kept);
    reported = ReportBlocks();
  });
  EXPECT_FALSE(r.failed) << r.error;
  EXPECT_FALSE(reported);
  EXPECT_EQ(r.console, "");
  EXPECT_EQ(embedded::liveHostBlocks(), before + 1);
  mxFree(kept);  // the host owns it now
  EXPECT_EQ(embedded::liveHostBlocks(), before);
}

// Blocks are listed in slot order. A block of doubles shows at most ten values, so the one with 12
// stops at 9.5 and ends in dots. Each value is followed by a comma and a space, and two backspaces
// step back over the last pair. A block with elements of one byte is printed as text.
TEST(Registry, ReportBlocksListsEveryLeak) {
  void* twelve = nullptr;
  void* three = nullptr;
  void* text = nullptr;
  bool reported = false;
  auto r = run([&] {
    TabulaRasa();
    double* a = New<double>(12);
    for (int i = 0; i < 12; i++) a[i] = i + 0.5;
    double* b = New<double>(3);
    b[0] = 1;
    b[1] = -2.25;
    b[2] = 1e-10;
    void* freed = New<int32_t>(2);  // released: not reported
    // A null destination makes CopyVals allocate. The count of 11 covers the letters without the
    // terminating zero.
    text = CopyVals(nullptr, "leaked text", 11, 1);
    Destroy(freed);
    twelve = a;
    three = b;
    reported = ReportBlocks();
  });
  EXPECT_FALSE(r.failed) << r.error;
  EXPECT_TRUE(reported);
  const std::string expected =
      Header(twelve, 12, 8) + "0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, \b\b...\n" +
      Header(three, 3, 8) + "1, -2.25, 1e-10, \b\b\n" + Header(text, 11, 1) + "leaked text\n";
  EXPECT_EQ(r.console, expected);

  bool none = true;
  auto empty = run([&] {
    TabulaRasa();
    none = ReportBlocks();  // before the first allocation
    // A block made and freed again must leave nothing to report, even though the registry has now
    // been built.
    Destroy(New<double>(1));
    none = none || ReportBlocks();
  });
  EXPECT_FALSE(none);
  EXPECT_EQ(empty.console, "");
}

// ResizeBlock is given a count but no element size, so the report must still show 8 bytes for each
// of the 6 elements. The first four values must survive the move.
TEST(Registry, ResizeKeepsTheElementSize) {
  void* block = nullptr;
  auto r = run([&] {
    TabulaRasa();
    double* a = New<double>(4);
    for (int i = 0; i < 4; i++) a[i] = i + 1;
    a = static_cast<double*>(ResizeBlock(a, 6));
    a[4] = 5;
    a[5] = 6;
    block = a;
    ReportBlocks();
  });
  EXPECT_FALSE(r.failed) << r.error;
  EXPECT_EQ(r.console, Header(block, 6, 8) + "1, 2, 3, 4, 5, 6, \b\b\n");
}

TEST(Registry, CopyVals) {
  auto r = run([] {
    TabulaRasa();
    const double src[3] = {1, 2, 3};
    double* fresh = static_cast<double*>(CopyVals(nullptr, src, 3, sizeof(double)));
    EXPECT_NE(fresh, src);
    EXPECT_EQ(fresh[2], 3.0);
    // With no source the new block is left zeroed. When source and destination are the same, the
    // pointer comes back unchanged.
    double* blank = static_cast<double*>(CopyVals(nullptr, nullptr, 2, sizeof(double)));
    EXPECT_EQ(blank[0], 0.0);
    EXPECT_EQ(CopyVals(fresh, fresh, 3, sizeof(double)), fresh);
    Destroy(fresh);
    Destroy(blank);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(Registry, AnAbortedCallLeavesNothingBehind) {
  size_t blocksBefore = embedded::liveHostBlocks();
  auto failed = run([] {
    TabulaRasa();
    // None of the forty blocks is freed here, so only the cleanup after the error can bring the
    // host's count back.
    for (int i = 0; i < 40; i++) New<double>(100);
    VekError("bad data");
  });
  EXPECT_TRUE(failed.failed);
  EXPECT_EQ(gBlocksInited, false);  // the sweep dismantled the registry
  EXPECT_EQ(embedded::liveHostBlocks(), blocksBefore);

  // The next call starts with an empty registry.
  unsigned live = 99;
  bool reported = true;
  auto next = run([&] {
    TabulaRasa();
    New<double>(1);
    live = LiveSlots();
    EXPECT_EQ(gBlock[0] != nullptr, true);
    Destroy(gBlock[0]);
    reported = ReportBlocks();
  });
  EXPECT_FALSE(next.failed) << next.error;
  EXPECT_EQ(live, 1u);
  EXPECT_FALSE(reported);
  EXPECT_EQ(embedded::liveHostBlocks(), blocksBefore);
}

TEST(Registry, DestroyAllBlocksFreesEverything) {
  size_t blocksBefore = embedded::liveHostBlocks();
  size_t during = 0;
  auto r = run([&] {
    TabulaRasa();
    for (int i = 0; i < 5; i++) New<char>(10);
    DestroyAllBlocks();
    // Counted while the run is still going, so that the cleanup at its end cannot hide a block
    // that DestroyAllBlocks missed.
    during = embedded::liveHostBlocks();
    EXPECT_FALSE(ReportBlocks());
    New<char>(1);  // the registry is built again on demand
    EXPECT_TRUE(gBlocksInited);
  });
  EXPECT_FALSE(r.failed) << r.error;
  EXPECT_EQ(during, blocksBefore);
}

}  // namespace
}  // namespace kelvora
