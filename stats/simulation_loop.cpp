#include "stats/simulation_loop.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "runtime/parallel.h"
#include "runtime/registry.h"
#include "stats/elements.h"
#include "stats/montecarlo.h"
#include "stats/progress.h"
#include "stats/thread_settings.h"

namespace kelvora {

using namespace stats_detail;

namespace {

// Draws simulation `run` into draw.sorted and draw.fitData and records what the user asked to
// keep of it (simulated proportions and counts in the user's block order, the exported set).
void DrawSimulation(const SimulationDraw& draw, uint32_t run, SimulationSpec* simulation,
                    RunSettings* settings) {
  simulation->currentRun = run;
  DataSet* sorted = draw.sorted;
  GenerateFakeDataSet(sorted, draw.sortedPsi, draw.sortedTrials, draw.fitData, draw.collatedPsi,
                      draw.collatedTrials);
  const int32_t row = static_cast<int32_t>(run - 1);
  if (HasStorage(settings->ySim) || HasStorage(settings->rSim)) {
    for (uint16_t j = 0; j < sorted->nPoints; j++) {
      const int32_t column = static_cast<int32_t>(draw.order[j]);
      const double r = sorted->nRight[j], w = sorted->nWrong[j];
      if (double* cell = At(settings->ySim, row, column)) *cell = r / (r + w);
      if (double* cell = At(settings->rSim, row, column)) *cell = r;
    }
  }
  if (settings->exportData != nullptr && run == settings->exportRun)
    ExportDataSet(sorted, settings->exportData, draw.order);
}

// The counts of a batch of drawn data sets, kept for the helper threads: per simulation the
// sorted blocks' right and wrong counts, then the collated ones' when they differ.
class DrawnBatch {
 public:
  DrawnBatch(const SimulationDraw& draw, uint32_t capacity)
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

void PrepareWorker(WorkerData& w, const RefitPlan& plan, const SimulationDraw& draw,
                   const ThreadSettings& settings) {
  InstallThreadSettings(settings);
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

// Simulations per batch: enough to keep every thread busy, few enough that the kept counts
// stay within 64 MB.
uint32_t BatchSize(const SimulationDraw& draw, unsigned threads, uint32_t runs) {
  const uint64_t perRun = 2u * (draw.sorted->nPoints + draw.fitData->nPoints) + 1u;
  const uint64_t byMemory = std::max<uint64_t>(threads, (64u << 20) / (8u * perRun));
  return static_cast<uint32_t>(std::min<uint64_t>({runs, byMemory, 256u * threads}));
}

}  // namespace

void SimulateOnThisThread(const RefitPlan& plan, const SimulationDraw& draw, RefitData& data,
                          SimulationSpec* simulation, RunSettings* settings) {
  for (uint32_t run = 1; run <= simulation->runs; run++) {
    DrawSimulation(draw, run, simulation, settings);
    RefitSimulation(plan, data, run);
    ReportProgress(run, simulation->runs);
  }
}

void SimulateInParallel(const RefitPlan& plan, const SimulationDraw& draw, unsigned threads,
                        SimulationSpec* simulation, RunSettings* settings) {
  const uint32_t runs = simulation->runs;
  const uint32_t batchSize = BatchSize(draw, threads, runs);
  const ThreadSettings shared = CaptureThreadSettings();
  // The helper threads copy their data sets from these, which stay still while the calling
  // thread draws into draw.sorted and draw.fitData.
  DataSet sortedCopy{}, collatedCopy{};
  DuplicateDataSet(&sortedCopy, draw.sorted);
  SimulationDraw still = draw;
  still.sorted = &sortedCopy;
  still.fitData = &sortedCopy;
  if (draw.fitData != draw.sorted) {
    DuplicateDataSet(&collatedCopy, draw.fitData);
    still.fitData = &collatedCopy;
  }
  // Two batches: while the helper threads refit one, the calling thread draws the next.
  DrawnBatch batches[2] = {DrawnBatch(draw, batchSize), DrawnBatch(draw, batchSize)};
  std::vector<WorkerData> workers(threads);
  auto drawBatch = [&](DrawnBatch& batch, uint32_t first, uint32_t count) {
    for (uint32_t slot = 0; slot < count; slot++) {
      DrawSimulation(draw, first + slot, simulation, settings);
      batch.Keep(slot);
    }
  };

  uint32_t first = 1;
  uint32_t count = std::min(batchSize, runs);
  drawBatch(batches[0], first, count);
  for (int current = 0; first <= runs; current = 1 - current) {
    const DrawnBatch& batch = batches[current];
    ParallelOutcome outcome;
    // Drawing raises no error, so the calling thread never unwinds while helpers run.
    std::thread refits([&] {
      outcome = RunInParallel(
          std::min<unsigned>(threads, count), count,
          [&](unsigned w) { PrepareWorker(workers[w], plan, still, shared); },
          [&](unsigned long slot, unsigned w) {
            WorkerData& mine = workers[w];
            batch.Restore(static_cast<uint32_t>(slot), mine.refit.sorted, mine.refit.fitData);
            RefitSimulation(plan, mine.refit, first + static_cast<uint32_t>(slot));
          },
          [&](unsigned w) { FinishWorker(workers[w]); });
    });
    const uint32_t next = first + count;
    const uint32_t nextCount = next <= runs ? std::min(batchSize, runs - next + 1) : 0;
    if (nextCount > 0) drawBatch(batches[1 - current], next, nextCount);
    refits.join();
    RaiseParallelOutcome(outcome);
    ReportProgress(first + count - 1, runs);
    first = next;
    count = nextCount;
  }
  batches[0].Release();
  batches[1].Release();
  DisposeDataSet(&collatedCopy);
  DisposeDataSet(&sortedCopy);
}

}  // namespace kelvora
