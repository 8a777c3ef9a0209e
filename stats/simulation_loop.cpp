#include "stats/simulation_loop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/fed_parallel.h"
#include "runtime/random.h"
#include "runtime/registry.h"
#include "stats/calibration.h"
#include "stats/elements.h"
#include "stats/montecarlo.h"
#include "stats/progress.h"

namespace kelvora {

using namespace stats_detail;

namespace {

// Draws simulation `run` into draw.sorted and draw.fitData and records the simulated
// proportions and counts the user asked to keep, in the user's block order.
void DrawSimulation(const SimulationDraw& draw, uint32_t run, SimulationSpec* simulation,
                    RunSettings* settings) {
  simulation->currentRun = run;
  DataSet* sorted = draw.sorted;
  GenerateFakeDataSet(*draw.random, sorted, draw.sortedPsi, draw.sortedTrials, draw.fitData,
                      draw.collatedPsi, draw.collatedTrials);
  const int32_t row = static_cast<int32_t>(run - 1);
  if (HasStorage(settings->ySim) || HasStorage(settings->rSim)) {
    for (uint16_t j = 0; j < sorted->nPoints; j++) {
      const int32_t column = static_cast<int32_t>(draw.order[j]);
      const double r = sorted->nRight[j], w = sorted->nWrong[j];
      if (double* cell = At(settings->ySim, row, column)) *cell = r / (r + w);
      if (double* cell = At(settings->rSim, row, column)) *cell = r;
    }
  }
}

bool Exported(uint32_t run, const RunSettings* settings) {
  return settings->exportData != nullptr && run == settings->exportRun;
}

// The counts of drawn data sets, kept for the helper threads: per simulation the sorted
// blocks' right and wrong counts, then the collated ones' when they differ.
class DrawnSets {
 public:
  DrawnSets(const SimulationDraw& draw, uint32_t capacity)
      : draw_(draw),
        separate_(draw.fitData != draw.sorted),
        stride_(2u * draw.sorted->nPoints + (separate_ ? 2u * draw.fitData->nPoints : 0u)),
        counts_(New<double>(std::max(1u, capacity * stride_))) {}

  // Keeps the data set just drawn in `slot`.
  void Keep(uint32_t slot) const {
    double* p = Slot(slot);
    Save(p, draw_.sorted);
    if (separate_) Save(p + 2 * draw_.sorted->nPoints, draw_.fitData);
  }
  // Puts the data set kept in `slot` into a helper thread's own copies.
  void Restore(uint32_t slot, DataSet* sorted, DataSet* fitData) const {
    const double* p = Slot(slot);
    Load(p, sorted);
    if (separate_) Load(p + 2 * sorted->nPoints, fitData);
  }
  void Release() { Destroy(counts_); }

 private:
  double* Slot(uint32_t slot) const { return counts_ + static_cast<size_t>(slot) * stride_; }
  static void Save(double* p, const DataSet* data) {
    std::memcpy(p, data->nRight, data->nPoints * sizeof(double));
    std::memcpy(p + data->nPoints, data->nWrong, data->nPoints * sizeof(double));
  }
  static void Load(const double* p, DataSet* data) {
    std::memcpy(data->nRight, p, data->nPoints * sizeof(double));
    std::memcpy(data->nWrong, p + data->nPoints, data->nPoints * sizeof(double));
  }

  const SimulationDraw& draw_;
  const bool separate_;
  const uint32_t stride_;
  double* counts_;
};

// A helper thread's own copy of the data sets and scratch space.
struct WorkerData {
  DataSet sorted{};
  DataSet collated{};
  RefitData refit{};
  CalibrationData calibration{};
};

void PrepareWorker(WorkerData& w, const RefitPlan& plan, const SimulationDraw& draw) {
  DuplicateDataSet(&w.sorted, draw.sorted);
  DataSet* fitData = &w.sorted;
  if (draw.fitData != draw.sorted) {
    DuplicateDataSet(&w.collated, draw.fitData);
    fitData = &w.collated;
  }
  const uint32_t scratch = std::max<uint32_t>(1, draw.sorted->nPoints);
  RefitData& r = w.refit;
  r.sorted = &w.sorted;
  r.fitData = fitData;
  r.refitPsi = plan.simStats && plan.settings->refit ? New<double>(scratch) : nullptr;
  r.residualScratch = plan.simStats ? New<double>(scratch) : nullptr;
  r.calibration = nullptr;
  if (plan.calibration != nullptr) {
    PrepareCalibration(*plan.calibration, w.calibration);
    r.calibration = &w.calibration;
  }
  r.indexScratch = plan.simStats ? New<double>(scratch) : nullptr;
  r.fit = *plan.fit;
  r.fit.data = fitData;
}

void FinishWorker(WorkerData& w) {
  if (w.refit.calibration != nullptr) FinishCalibration(w.calibration);
  Destroy(w.refit.indexScratch);
  Destroy(w.refit.residualScratch);
  Destroy(w.refit.refitPsi);
  DisposeDataSet(&w.collated);
  DisposeDataSet(&w.sorted);
}

// Drawn data sets kept at once: every run's, unless their counts would pass 64 MB.
uint32_t Slots(const SimulationDraw& draw, uint32_t runs) {
  const uint64_t perRun = 2u * (draw.sorted->nPoints + draw.fitData->nPoints) + 1u;
  const uint64_t byMemory = (64u << 20) / (8u * perRun);
  return static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(runs, byMemory)));
}

bool InnerRunsInterrupted(const RefitPlan& plan) {
  return plan.calibration != nullptr && plan.calibration->interrupted != nullptr &&
         plan.calibration->interrupted->load();
}

}  // namespace

void SimulateOnThisThread(const RefitPlan& plan, const SimulationDraw& draw, RefitData& data,
                          SimulationSpec* simulation, RunSettings* settings) {
  for (uint32_t run = 1; run <= simulation->runs; run++) {
    DrawSimulation(draw, run, simulation, settings);
    if (Exported(run, settings))
      ExportDataSet(draw.sorted, settings->exportData, draw.order, settings->dataFormat);
    RefitSimulation(plan, data, run);
    if (InnerRunsInterrupted(plan)) RaiseInterrupted(run - 1, simulation->runs);
    ReportProgress(run, simulation->runs);
  }
}

// The helper threads draw the data sets themselves, a few at a time in run order, whenever
// the drawn ones run short (RunFedInParallel), so that no thread waits on one that only
// draws. The bootstrap's generator passes from one drawing helper to the next, and the draws
// go through the calling thread's data sets, which it leaves alone while the helpers run;
// each helper copies a drawn set into its own data sets and refits it. The calling thread
// only waits, reports progress and, at the end, exports the data set the user asked for (the
// host's memory is its alone) and raises what the helpers met.
void SimulateInParallel(const RefitPlan& plan, const SimulationDraw& draw, unsigned threads,
                        SimulationSpec* simulation, RunSettings* settings) {
  const uint32_t runs = simulation->runs;
  // The helper threads copy their data sets from these, which stay still while the helpers
  // draw into draw.sorted and draw.fitData.
  DataSet sortedCopy{}, collatedCopy{};
  DuplicateDataSet(&sortedCopy, draw.sorted);
  SimulationDraw still = draw;
  still.sorted = &sortedCopy;
  still.fitData = &sortedCopy;
  if (draw.fitData != draw.sorted) {
    DuplicateDataSet(&collatedCopy, draw.fitData);
    still.fitData = &collatedCopy;
  }
  // The double bootstrap takes its blocks' trials from its plan's data set: on the helpers,
  // the still copy, never the one the next data sets are drawn into meanwhile.
  RefitPlan helperPlan = plan;
  CalibrationPlan stillCalibration{};
  if (plan.calibration != nullptr) {
    stillCalibration = *plan.calibration;
    stillCalibration.fitData = still.fitData;
    helperPlan.calibration = &stillCalibration;
  }
  const uint32_t slots = Slots(draw, runs);
  DrawnSets drawn(draw, slots);
  DrawnSets exported(draw, 1);
  std::vector<WorkerData> workers(threads);

  FedSection section;
  section.threads = threads;
  section.count = runs;
  section.slots = slots;
  section.make = [&](unsigned long first, unsigned long last) {
    for (unsigned long i = first; i < last; i++) {
      const uint32_t run = static_cast<uint32_t>(i + 1);
      DrawSimulation(draw, run, simulation, settings);
      drawn.Keep(static_cast<uint32_t>(i % slots));
      if (Exported(run, settings)) exported.Keep(0);
    }
  };
  section.prepare = [&](unsigned w) { PrepareWorker(workers[w], helperPlan, still); };
  section.take = [&](unsigned long i, unsigned w) {
    drawn.Restore(static_cast<uint32_t>(i % slots), workers[w].refit.sorted,
                  workers[w].refit.fitData);
  };
  section.task = [&](unsigned long i, unsigned w) {
    RefitSimulation(helperPlan, workers[w].refit, static_cast<uint32_t>(i + 1));
  };
  section.finish = [&](unsigned w) { FinishWorker(workers[w]); };
  // A double bootstrap's refits are long: the hook is also asked between their ends, and
  // once it says stop their inner loops end at their next check.
  if (plan.calibration != nullptr) section.askEvery = std::chrono::milliseconds(50);
  section.progress = [&](unsigned long done) {
    if (ProgressSaysGoOn(static_cast<uint32_t>(done), runs)) return true;
    if (plan.calibration != nullptr && plan.calibration->interrupted != nullptr)
      plan.calibration->interrupted->store(true);
    return false;
  };
  const FedOutcome outcome = RunFedInParallel(section);

  RaiseParallelOutcome(outcome.parallel);
  if (outcome.stopped || InnerRunsInterrupted(plan))
    RaiseInterrupted(static_cast<uint32_t>(outcome.done), runs);
  if (settings->exportData != nullptr && settings->exportRun >= 1 && settings->exportRun <= runs) {
    exported.Restore(0, draw.sorted, draw.fitData);
    ExportDataSet(draw.sorted, settings->exportData, draw.order, settings->dataFormat);
  }
  exported.Release();
  drawn.Release();
  DisposeDataSet(&collatedCopy);
  DisposeDataSet(&sortedCopy);
}

}  // namespace kelvora
