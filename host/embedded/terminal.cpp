// The terminal as the sinks of console text and warnings, for host programs that have one
// (the command-line program, the test and benchmark programs).
#include <cstdio>

#include "host/embedded/embedded.h"

namespace kelvora::embedded {

namespace {

void ToStdout(std::string_view s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);  // progress lines must show while a long job runs
}

void ToStderr(std::string_view s) {
  std::fprintf(stderr, "Warning: %.*s\n", static_cast<int>(s.size()), s.data());
}

}  // namespace

void useTerminalSinks() {
  setConsoleSink(ToStdout);
  setWarningSink(ToStderr);
}

}  // namespace kelvora::embedded
