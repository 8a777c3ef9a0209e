// Shared pieces of the benchmarks: the self-test data and finer samplings of the same
// psychometric function, the preference text of the benchmark job, the run records built as
// a job builds them, and the count of objective evaluations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/dataset.h"
#include "records/records.h"
#include "host/embedded/embedded.h"
#include "model/model.h"

namespace kelvora::bench {

// Blocks of trials as three columns: stimulus value, number correct, number wrong.
struct Blocks {
  std::vector<double> x;
  std::vector<double> right;
  std::vector<double> wrong;
};

// The 2AFC data of the self test (8 blocks, 400 trials).
Blocks SelfTestBlocks();
// The self-test reference Weibull sampled at n evenly spaced levels over the self-test range
// (1 to 6), 50 trials per block as in the self test, counts rounded to the expected value.
Blocks SampledBlocks(uint16_t n);
// An n x 3 host array holding the blocks (caller destroys it).
mxArray* DataArray(const Blocks& blocks);

// The bootstrap job of the golden test with another number of runs: Weibull, 2AFC, a fixed
// seed, every result written to the workspace, the refits on one thread.
std::string JobPrefs(uint32_t runs);

// The four records of a job, read from a preference text and the blocks by InitPrefs. Only
// inside embedded::run, after TabulaRasa and m_init.
struct Records {
  Model* model = nullptr;
  DataSet* data = nullptr;
  SimulationSpec* simulation = nullptr;
  RunSettings* settings = nullptr;
};
Records ReadRecords(const std::string& prefs, const Blocks& blocks);
void Release(Records& records);

// Silences the engine's console and warnings (the benchmarks print only their table).
void Quiet();

// Evaluations of the objective and registry allocations made by the engine since the
// program started.
uint64_t Evaluations();
uint64_t Allocations();
// With timing on, every outermost call of the objective adds its duration, in Ticks, to
// ObjectiveTime, and every outermost call of a shape function (one not made by the
// objective) to ShapeTime. A time-stamp counter read costs a few percent of an evaluation,
// so timing is off while a benchmark measures; MeasureTimingOverhead gives what timing adds
// to each call, inside its account (a clock read) and around it.
struct TimeAccount {
  uint64_t ticks = 0;
  uint64_t calls = 0;
};
struct TimingOverhead {
  double inside;
  double outside;
};
void TimeEvaluations(bool on);
TimeAccount ObjectiveTime();
TimeAccount ShapeTime();
TimingOverhead MeasureTimingOverhead();
// The processor's time-stamp counter (steady-clock nanoseconds where there is none).
uint64_t Ticks();
// The objective itself, bypassing the counter.
double RealObjective(const double* p);

}  // namespace kelvora::bench
