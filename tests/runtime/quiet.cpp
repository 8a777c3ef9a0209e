// The tests read console text and warnings from each run's result; nothing goes to the
// terminal.
#include "host/embedded/embedded.h"

namespace {

const bool kSilenced = [] {
  kelvora::embedded::setConsoleSink(nullptr);
  kelvora::embedded::setWarningSink(nullptr);
  return true;
}();

}  // namespace
