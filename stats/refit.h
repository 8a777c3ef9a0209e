// One simulation of the bootstrap after its data set is drawn: the refit, its thresholds and
// slopes, its statistics, bootstrap-t terms and score, each written to the simulation's row.
#pragma once

#include <cstdint>

#include "fit/fit_context.h"
#include "records/dataset.h"
#include "records/records.h"
#include "model/model.h"
#include "stats/calibration.h"

namespace kelvora {

// What every simulation of one bootstrap shares; read-only while simulations run.
struct RefitPlan {
  Model* model;
  const FitContext* fit;      // the refits' model, form and simplex sizes (its data: any)
  const SimulationSpec* simulation;
  RunSettings* settings;
  const double* start;        // start values of every refit
  const bool* free;           // which parameters the refits search
  const double* sortedPsi;    // generating psi of the sorted blocks
  const double* order;        // the user's row of each sorted block
  bool bootstrapT;
  bool simStats;
  const CalibrationPlan* calibration;  // null unless the job asks for calibrated limits
  // One flag per run, each written by its own run's refit: whether the refit reached the
  // maximum; null when nothing is refitted.
  uint8_t* converged;
};

// The data set one simulation is refitted to, the context of its refits, and scratch space
// for its statistics; one per thread. `fitData` is `sorted` itself or the collated blocks.
struct RefitData {
  DataSet* sorted;
  DataSet* fitData;
  FitContext fit;          // the plan's, with fitData as its data
  double* refitPsi;        // null when the statistics use the generating psi
  double* residualScratch;
  double* indexScratch;
  CalibrationData* calibration;  // with a calibration plan: this thread's inner data set
};

void RefitSimulation(const RefitPlan& plan, RefitData& data, uint32_t run);

// Warns where `failed` of `runs` refits are half of them or more: what the statistics of the
// simulations rest on then.
void WarnOfFailedRefits(uint32_t failed, uint32_t runs);

// Warns of the `singular` refits of `runs` (that worked) whose information is singular, so
// that their bootstrap-t terms are NaN.
void WarnOfSingularRefits(uint32_t singular, uint32_t runs);

}  // namespace kelvora
