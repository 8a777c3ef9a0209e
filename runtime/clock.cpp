// Stopwatch over the processor-time clock.
#include <ctime>

#include "runtime/console.h"

namespace kelvora {

thread_local int64_t TIC_TOC = 0;

double ReadClock() {
  // 64-bit ticks: at a million ticks per second a 32-bit difference would wrap after
  // 71 minutes of processor time.
  int64_t elapsed = static_cast<int64_t>(std::clock()) - TIC_TOC;
  return static_cast<double>(elapsed) / CLOCKS_PER_SEC;
}

double ResetClock() {
  double seconds = ReadClock();
  TIC_TOC = static_cast<int64_t>(std::clock());
  return seconds;
}

}  // namespace kelvora
