// Shared pieces of the benchmarks: the self-test data and finer samplings of the same
// psychometric function, the preference text of the benchmark job, the run records built as
// a job builds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/embedded/embedded.h"
#include "prefs/prefs.h"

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

// The four records of a job, read from a preference text and the blocks as a job reads
// them. Only inside embedded::run, after TabulaRasa and m_init.
using Records = RunRecords;
Records ReadRecords(const std::string& prefs, const Blocks& blocks);
void Release(Records& records);

// Silences the engine's console and warnings (the benchmarks print only their table).
void Quiet();

}  // namespace kelvora::bench
