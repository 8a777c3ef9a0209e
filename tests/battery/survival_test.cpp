// Survival: 1000 failing calls in a row in one embedded host leave its live blocks and arrays
// where they were and its resident memory flat, never touch a variable that existed before,
// and the next good call gives exactly the result it gave before them.
#include <gtest/gtest.h>

#include <iostream>

#include "battery_support.h"

namespace kelvora::battery {
namespace {

std::vector<std::vector<double>> Outputs(const embedded::CallResult& r) {
  std::vector<std::vector<double>> values;
  for (const mxArray* out : r.outputs) values.push_back(embedded::values(out));
  return values;
}

TEST(Survival, ThousandFailingCallsInOneEmbeddedHost) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  embedded::clearWorkspace();
  const BadInput good{"good", Source::WithData, "#RUNS 20\n#RANDOM_SEED 5\n#VERBOSE false", {},
                      "", ""};
  std::vector<std::vector<double>> reference;
  {
    embedded::CallResult r = CallRow(good);
    ASSERT_FALSE(r.failed) << r.error;
    reference = Outputs(r);
  }

  // Each of them names the variables that must survive as its outputs.
  std::vector<BadInput> aimed;
  for (const BadInput& row : BadInputs())
    if (!row.error.empty() && row.source != Source::JobFile) aimed.push_back(AimedAtSentinels(row));
  std::vector<const BadInput*> failing;
  for (const BadInput& row : aimed) failing.push_back(&row);
  ASSERT_FALSE(failing.empty());

  PutSentinels();
  // One pass first, so that the allocator has settled before the measurement starts.
  for (const BadInput* row : failing) CallRow(*row);
  const size_t blocks = embedded::liveHostBlocks();
  const size_t arrays = embedded::liveArrays();
  const long before = ResidentKb();

  int calls = 0, clean = 0;
  while (calls < 1000) {
    for (const BadInput* row : failing) {
      if (calls == 1000) break;
      embedded::CallResult r = CallRow(*row);
      ++calls;
      if (r.failed && r.error == row->error && SentinelDamage().empty()) ++clean;
    }
  }
  const long after = ResidentKb();
  std::cout << "[ survival ] " << calls << " failing calls, " << clean
            << " with their message and the workspace untouched; resident " << before
            << " kB before, " << after << " kB after; live host blocks " << blocks << " -> "
            << embedded::liveHostBlocks() << ", arrays " << arrays << " -> "
            << embedded::liveArrays() << "\n";
  EXPECT_EQ(clean, calls);
  EXPECT_EQ(embedded::liveHostBlocks(), blocks);
  EXPECT_EQ(embedded::liveArrays(), arrays);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer holds freed memory back in its quarantine, so resident size says
  // nothing here; its leak check at exit does the job instead.
#else
  EXPECT_LT(after - before, 1024) << "resident memory grew";
#endif

  embedded::clearWorkspace();
  embedded::CallResult r = CallRow(good);
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_EQ(Outputs(r), reference);
  embedded::clearWorkspace();
}

}  // namespace
}  // namespace kelvora::battery
