// The loop over the simulations of one bootstrap: every data set is drawn from the one
// generator stream, in run order (on the calling thread, or by the helper threads in turn),
// and refitted there or on helper threads.
// Each simulation's results go to its own row, so the results are the same for every number of
// threads.
#pragma once

#include "runtime/random.h"
#include "stats/refit.h"

namespace kelvora {

// The generator of the simulated data sets and where each draw is recorded. Only the
// calling thread draws.
struct SimulationDraw {
  RandomGenerator* random;
  DataSet* sorted;
  const double* sortedPsi;
  const double* sortedTrials;
  DataSet* fitData;  // `sorted` itself or the collated blocks
  const double* collatedPsi;
  const double* collatedTrials;
  const double* order;
};

void SimulateOnThisThread(const RefitPlan& plan, const SimulationDraw& draw, RefitData& data,
                          SimulationSpec* simulation, RunSettings* settings);
void SimulateInParallel(const RefitPlan& plan, const SimulationDraw& draw, unsigned threads,
                        SimulationSpec* simulation, RunSettings* settings);

}  // namespace kelvora
