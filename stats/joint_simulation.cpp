/*
 * Draws each run's counts for all blocks from one seeded generator on the calling thread, then
 * hands the runs to the refit, batch by batch. Because a batch is drawn in full before its refits
 * start, the random stream does not depend on the number of threads. Each worker has its own copy
 * of the data sets, and a run's counts are loaded into it just before the refit sees it. JointPsi
 * supplies the probabilities, in the order of conditions and blocks that the drawing and the
 * loading both follow.
 */
#include "stats/joint_simulation.h"

#include <algorithm>
#include <cmath>

#include "runtime/errors.h"
#include "runtime/parallel.h"
#include "runtime/random.h"
#include "runtime/worker.h"
#include "stats/progress.h"

namespace kelvora {

namespace {

// Trials are drawn as 16-bit counts, as in a single fit's bootstrap.
constexpr double kMaxSimulatedTrials = 65535.0;

// One thread's copies of the data sets, which its refits draw into.
struct Copies {
  std::vector<DataSet> sets;
  ConditionData view;

  void Make(const ConditionData& data) {
    sets.assign(data.size(), DataSet{});
    for (size_t c = 0; c < data.size(); c++) DuplicateDataSet(&sets[c], data[c]);
    view.clear();
    // The view points into `sets`, so `sets` must not grow or move while the view is in use.
    for (DataSet& d : sets) view.push_back(&d);
  }
  void Dispose() {
    for (DataSet& d : sets) DisposeDataSet(&d);
    sets.clear();
    view.clear();
  }
  // The counts of one run: the number correct of every block in turn.
  void Load(const double* right) {
    for (DataSet& d : sets)
      for (uint16_t b = 0; b < d.nPoints; b++, right++) {
        // The total comes from the counts already there and is kept, so one copy serves run after
        // run: with 40 trials and 31 right, 9 become wrong.
        const double trials = d.nRight[b] + d.nWrong[b];
        d.nRight[b] = *right;
        d.nWrong[b] = trials - *right;
      }
  }
};

}  // namespace

std::vector<std::vector<double>> JointPsi(const JointSetup& setup, const ConditionData& data,
                                          const double* theta) {
  std::vector<std::vector<double>> psi(data.size());
  for (uint16_t c = 0; c < data.size(); c++) {
    double p[4];
    setup.map.Apply(theta, c, p);
    const double g = setup.models[c].lambdaEqualsGamma ? p[3] : p[2];
    const ShapeFunction shape = setup.models[c].shape;
    // For example, g = 0.5, p[3] = 0.02 and a shape value of 0.5 give 0.5 + 0.48 * 0.5 = 0.74.
    for (uint16_t b = 0; b < data[c]->nPoints; b++)
      psi[c].push_back(g + (1 - g - p[3]) * shape(0, data[c]->x[b], p[0], p[1], solve, F));
  }
  return psi;
}

void SimulateConditions(const ConditionData& data, const std::vector<std::vector<double>>& psi,
                        uint32_t runs, int32_t seed, unsigned threads,
                        const SimulatedRefit& refit) {
  size_t cells = 0;
  std::vector<double> trials;
  for (const DataSet* d : data)
    for (uint16_t b = 0; b < d->nPoints; b++, cells++) {
      const double count = std::floor(d->nRight[b] + d->nWrong[b] + 0.5);
      if (count > kMaxSimulatedTrials)
        VekError("cannot simulate a block of %.15lg trials (at x = %lg): at most %.0lf per block",
                 count, d->x[b], kMaxSimulatedTrials);
      trials.push_back(count);
    }
  threads = ThreadsFor(threads, runs);
  // Bounds the memory for drawn counts to 64 runs per thread, and stays at least 1 so that the
  // loop advances.
  const uint32_t batch = std::max<uint32_t>(1, std::min<uint32_t>(runs, 64u * threads));
  std::vector<double> right(static_cast<size_t>(batch) * cells);
  std::vector<Copies> copies(threads);

  RandomGenerator random(seed);
  ReportProgress(0, runs);
  for (uint32_t first = 1; first <= runs; first += batch) {
    // The last batch may be short: with 1000 runs and batches of 256 it starts at run 769 and has
    // 232.
    const uint32_t count = std::min(batch, runs - first + 1);
    for (uint32_t slot = 0; slot < count; slot++) {
      size_t cell = 0;
      for (size_t c = 0; c < data.size(); c++)
        for (size_t b = 0; b < psi[c].size(); b++, cell++) {
          double wrong;
          random.DrawTrials(psi[c][b], trials[cell], &right[slot * cells + cell], &wrong);
        }
    }
    if (threads <= 1) {
      if (copies[0].sets.empty()) copies[0].Make(data);
      for (uint32_t slot = 0; slot < count; slot++) {
        copies[0].Load(&right[slot * cells]);
        refit(first + slot, copies[0].view);
      }
    } else {
      const ParallelOutcome outcome = RunInParallel(
          threads, count,
          [&](unsigned w) { copies[w].Make(data); },
          [&](unsigned long slot, unsigned w) {
            copies[w].Load(&right[slot * cells]);
            refit(first + static_cast<uint32_t>(slot), copies[w].view);
          },
          [&](unsigned w) { copies[w].Dispose(); });
      // Passes on a failure from a worker before the next batch is drawn.
      RaiseParallelOutcome(outcome);
    }
    ReportProgress(first + count - 1, runs);
  }
  if (threads <= 1) copies[0].Dispose();
}

}  // namespace kelvora
