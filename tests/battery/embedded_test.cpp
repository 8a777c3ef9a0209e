// The battery through the embedded host: each bad input ends the call with the engine's own
// message (or gives its warning), and leaves no output, no variable, no host command that
// writes anything, no internal-fault banner and no host memory behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "battery_support.h"

namespace kelvora::battery {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(BadInputs, EmbeddedHost) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  std::vector<BadInput> rows;
  for (const BadInput& row : BadInputs()) {
    rows.push_back(row);
    if (!row.error.empty() && row.source != Source::JobFile) rows.push_back(AimedAtSentinels(row));
  }
  for (const BadInput& row : rows) {
    SCOPED_TRACE(row.name);
    embedded::clearWorkspace();
    const size_t blocks = embedded::liveHostBlocks();
    const size_t arrays = embedded::liveArrays();
    PutSentinels();
    TakeEvaluatedCommands();
    {
      embedded::CallResult r = CallRow(row);
      if (!row.error.empty()) {
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.error, row.error);
        for (const mxArray* out : r.outputs) EXPECT_EQ(out, nullptr);
      } else {
        EXPECT_FALSE(r.failed) << r.error;
      }
      if (!row.warning.empty()) {
        EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(), row.warning), r.warnings.end())
            << "warning not given: " << row.warning;
      }
      EXPECT_FALSE(Contains(r.console, "internal bug")) << r.console;
      EXPECT_FALSE(Contains(r.console, "Memory leak")) << r.console;
      for (const std::string& c : TakeEvaluatedCommands())
        EXPECT_TRUE(WritesNothing(c)) << "evaluated: " << c;
      EXPECT_EQ(SentinelDamage(), "");
    }
    embedded::clearWorkspace();
    EXPECT_EQ(embedded::liveHostBlocks(), blocks) << "host memory left behind";
    EXPECT_EQ(embedded::liveArrays(), arrays) << "host arrays left behind";
  }
}

// The checks above rest on the record of host commands: a named result must show up in it.
TEST(BadInputs, CommandRecordSeesTheWriteBack) {
  embedded::setConsoleSink(nullptr);
  embedded::clearWorkspace();
  TakeEvaluatedCommands();
  const BadInput good{"good", Source::WithData, "#write_pa_est pe", {}, "", ""};
  embedded::CallResult r = CallRow(good);
  ASSERT_FALSE(r.failed) << r.error;
  const std::vector<std::string> commands = TakeEvaluatedCommands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "pe = MEX__TEMP; builtin('clear', 'MEX__TEMP')"),
            commands.end());
  EXPECT_NE(embedded::variable("pe"), nullptr);
  embedded::clearWorkspace();
}

}  // namespace
}  // namespace kelvora::battery
