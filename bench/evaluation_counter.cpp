// The linker sends every call of the objective kelvora::mlmt, of the five shape functions and
// of the registry's allocator kelvora::NewBlock from the engine here (--wrap), so that a
// benchmark can count evaluations and allocations, and on request time the objective and the
// shapes, without anything in the engine. Timing covers the outermost call only: the shape
// calls made by the objective are part of the objective's time.
#include <chrono>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "bench/bench_support.h"

namespace kelvora::bench {

namespace {

uint64_t gEvaluations = 0;
uint64_t gAllocations = 0;
TimeAccount gObjective;
TimeAccount gShapes;
bool gTiming = false;
int gDepth = 0;

// Adds the duration of the outermost timed call to its account; nested calls pass through.
class Timed {
 public:
  explicit Timed(TimeAccount& account) : account_(account), outer_(gTiming && gDepth == 0) {
    gDepth++;
    if (outer_) {
      account_.calls++;
      start_ = Ticks();
    }
  }
  ~Timed() {
    if (outer_) account_.ticks += Ticks() - start_;
    gDepth--;
  }
  Timed(const Timed&) = delete;
  Timed& operator=(const Timed&) = delete;

 private:
  TimeAccount& account_;
  bool outer_;
  uint64_t start_ = 0;
};

__attribute__((noinline)) void Empty() { asm volatile(""); }

}  // namespace

uint64_t Ticks() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

uint64_t Evaluations() { return gEvaluations; }
uint64_t Allocations() { return gAllocations; }
TimeAccount ObjectiveTime() { return gObjective; }
TimeAccount ShapeTime() { return gShapes; }
void TimeEvaluations(bool on) { gTiming = on; }

TimingOverhead MeasureTimingOverhead() {
  // Timed calls of a function that does nothing: what lands in the account is the cost of a
  // clock read; what the loop takes beyond that is the cost around the account.
  constexpr int kCalls = 200000;
  const bool timing = gTiming;
  gTiming = true;
  TimeAccount empty;
  const uint64_t t0 = Ticks();
  for (int i = 0; i < kCalls; i++) {
    Timed timed(empty);
    Empty();
  }
  const double total = static_cast<double>(Ticks() - t0);
  gTiming = timing;
  const double inside = static_cast<double>(empty.ticks) / kCalls;
  return {inside, total / kCalls - inside};
}

}  // namespace kelvora::bench

using kelvora::bench::Timed;

extern "C" {

double __real__ZN7kelvora4mlmtEPKd(const double* p);
void* __real__ZN7kelvora8NewBlockEjj(uint32_t count, uint32_t elementSize);

double __wrap__ZN7kelvora4mlmtEPKd(const double* p) {
  ++kelvora::bench::gEvaluations;
  Timed timed(kelvora::bench::gObjective);
  return __real__ZN7kelvora4mlmtEPKd(p);
}

void* __wrap__ZN7kelvora8NewBlockEjj(uint32_t count, uint32_t elementSize) {
  ++kelvora::bench::gAllocations;
  return __real__ZN7kelvora8NewBlockEjj(count, elementSize);
}

#define KELVORA_BENCH_TIMED_SHAPE(symbol)                                                   \
  double __real_##symbol(double y, double x, double alpha, double beta, uint32_t mode,      \
                         int16_t wrt);                                                      \
  double __wrap_##symbol(double y, double x, double alpha, double beta, uint32_t mode,      \
                         int16_t wrt) {                                                     \
    Timed timed(kelvora::bench::gShapes);                                                   \
    return __real_##symbol(y, x, alpha, beta, mode, wrt);                                   \
  }

KELVORA_BENCH_TIMED_SHAPE(_ZN7kelvora21VekCumulativeGaussianEddddjs)
KELVORA_BENCH_TIMED_SHAPE(_ZN7kelvora9VekGumbelEddddjs)
KELVORA_BENCH_TIMED_SHAPE(_ZN7kelvora9VekLinearEddddjs)
KELVORA_BENCH_TIMED_SHAPE(_ZN7kelvora11VekLogisticEddddjs)
KELVORA_BENCH_TIMED_SHAPE(_ZN7kelvora10VekWeibullEddddjs)

}  // extern "C"

namespace kelvora::bench {

double RealObjective(const double* p) { return __real__ZN7kelvora4mlmtEPKd(p); }

}  // namespace kelvora::bench
