// The linker sends every call of kelvora::mlmt from the engine here (--wrap), so that a
// benchmark can count evaluations, and on request time them, without anything in the engine.
#include <chrono>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "bench/bench_support.h"

extern "C" double __real__ZN7kelvora4mlmtEPKd(const double* p);

namespace kelvora::bench {

namespace {
uint64_t gEvaluations = 0;
uint64_t gTicksInside = 0;
bool gTiming = false;
}  // namespace

uint64_t Ticks() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

}  // namespace kelvora::bench

extern "C" double __wrap__ZN7kelvora4mlmtEPKd(const double* p) {
  using namespace kelvora::bench;
  ++gEvaluations;
  if (!gTiming) return __real__ZN7kelvora4mlmtEPKd(p);
  const uint64_t t0 = Ticks();
  const double cost = __real__ZN7kelvora4mlmtEPKd(p);
  gTicksInside += Ticks() - t0;
  return cost;
}

namespace kelvora::bench {

uint64_t Evaluations() { return gEvaluations; }
uint64_t TicksInsideObjective() { return gTicksInside; }
void TimeEvaluations(bool on) { gTiming = on; }
double RealObjective(const double* p) { return __real__ZN7kelvora4mlmtEPKd(p); }

}  // namespace kelvora::bench
