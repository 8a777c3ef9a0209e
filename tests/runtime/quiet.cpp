// The tests read console text and warnings from each run's result; nothing goes to the
// terminal. The workspace is emptied at the end so that no host array outlives the program.
#include <gtest/gtest.h>

#include "host/embedded/embedded.h"

namespace {

class HostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    kelvora::embedded::setConsoleSink(nullptr);
    kelvora::embedded::setWarningSink(nullptr);
  }
  void TearDown() override { kelvora::embedded::clearWorkspace(); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new HostEnvironment);

}  // namespace
