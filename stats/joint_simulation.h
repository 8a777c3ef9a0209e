// The simulated data sets of a joint fit's bootstrap: every condition's blocks drawn from
// their generating psi on the calling thread, in run order, from one seeded stream, and each
// data set handed to a refit on the calling thread or on helper threads. Each run's results
// go where the run says, so they are the same for every number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "stats/joint_fits.h"

namespace kelvora {

// Called once per run (1 .. runs) with the simulated data sets (the data's blocks with
// simulated counts), on whichever thread refits it; it must write only what belongs to its run.
using SimulatedRefit = std::function<void(uint32_t run, const ConditionData& simulated)>;

// psi[c][b]: the generating psi of block b of condition c. Reports progress after every
// batch of runs (ReportProgress), which ends the call when the host says stop.
void SimulateConditions(const ConditionData& data, const std::vector<std::vector<double>>& psi,
                        uint32_t runs, int32_t seed, unsigned threads, const SimulatedRefit& refit);

// The generating psi of every block of every condition at theta.
std::vector<std::vector<double>> JointPsi(const JointSetup& setup, const ConditionData& data,
                                          const double* theta);

}  // namespace kelvora
