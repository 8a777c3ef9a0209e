// The summaries shown in examples/README.md are those the example jobs give. The numbers
// come from fixed seeds, so the text is the same on every build; KELVORA_UPDATE_DOCS=1
// rewrites the blocks after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/embedded/embedded.h"
#include "jobs/run_job.h"
#include "jobs/summary.h"

namespace kelvora::jobs {
namespace {

// Checks the README by running each example job it names and comparing the resulting summary with
// the fenced block below the command. The test walks the text command by command, and in update
// mode it first replaces each block in memory, then writes the whole file once after the loop.
const std::string kSource = KELVORA_SOURCE_DIR;

std::string Summary(const std::string& job) {
  JobInput input;
  std::string error;
  EXPECT_TRUE(LoadJobText(kSource + "/examples/" + job, &input.prefs, &error)) << error;
  // Must come before RunJob, since it changes the input; the request it returns is needed again to
  // format the outcome.
  const SummaryRequest request = AddSummaryKeys(&input);
  const JobOutcome outcome = RunJob(input);
  EXPECT_TRUE(outcome.ok) << job << ": " << outcome.error;
  return SummaryText(outcome, request);
}

TEST(ExamplesReadme, ShowsTheSummaryEachExampleGives) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  const std::string path = kSource + "/examples/README.md";
  // Binary mode keeps line endings as they are, so an update changes nothing outside the blocks.
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();

  const std::string command = "    build/kelvora --summary examples/";
  const std::string fence = "```\n";
  int shown = 0;
  for (size_t at = text.find(command); at != std::string::npos;
       at = text.find(command, at + 1)) {
    const size_t end = text.find('\n', at);
    const std::string job = text.substr(at + command.size(), end - at - command.size());
    if (job.find(' ') != std::string::npos) continue;  // a command with a comment: no block
    SCOPED_TRACE(job);
    const size_t open = text.find(fence, end);
    ASSERT_NE(open, std::string::npos);
    // Only newlines may separate the command from its fence, so a later command's block cannot be
    // taken for this one.
    ASSERT_EQ(text.find_first_not_of('\n', end), open) << "no summary block after the command";
    const size_t from = open + fence.size();
    const size_t close = text.find(fence, from);
    ASSERT_NE(close, std::string::npos);
    const std::string expected = Summary(job);
    if (std::getenv("KELVORA_UPDATE_DOCS") != nullptr) text.replace(from, close - from, expected);
    // A replacement may change the block's length, which makes close stale, so the closing fence
    // is looked up again.
    const size_t last = text.find(fence, from);
    EXPECT_EQ(text.substr(from, last - from), expected)
        << "examples/README.md shows another summary: run KELVORA_UPDATE_DOCS=1 "
           "build/tests/test_jobs --gtest_filter='Examples*'";
    ++shown;
  }
  // Without this count, a README whose commands no longer match the search text would pass with
  // nothing compared.
  EXPECT_EQ(shown, 4);
  if (std::getenv("KELVORA_UPDATE_DOCS") != nullptr)
    std::ofstream(path, std::ios::binary) << text;
  embedded::useTerminalSinks();
}

}  // namespace
}  // namespace kelvora::jobs
