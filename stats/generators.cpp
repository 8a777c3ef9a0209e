// The generating probabilities of a data set's blocks, and the draw of one simulated data set.
#include <cmath>
#include <initializer_list>

#include "runtime/errors.h"
#include "runtime/random.h"
#include "runtime/registry.h"
#include "stats/montecarlo.h"

namespace kelvora {

namespace {
constexpr double kMaxSimulatedTrials = 65535.0;
}  // namespace

void MonteCarloGenerators(const DataSet* data, ShapeFunction shape, const double* params,
                          const double* genValues, double** psi, double** trials) {
  const uint16_t n = data->nPoints;
  *psi = New<double>(n > 0 ? n : 1);
  *trials = New<double>(n > 0 ? n : 1);
  for (uint16_t i = 0; i < n; i++) {
    if (genValues != nullptr)
      (*psi)[i] = genValues[i];
    else  // psi = gamma + (1 - gamma - lambda) F(x; alpha, beta)
      (*psi)[i] = params[2] + (1.0 - params[2] - params[3]) *
                                  shape(0.0, data->x[i], params[0], params[1], solve, F);
    // Trials are drawn as 16-bit counts: a larger block cannot be simulated as it is.
    const double count = std::floor(data->nRight[i] + data->nWrong[i] + 0.5);
    if (count > kMaxSimulatedTrials)
      VekError("cannot simulate a block of %.15lg trials (at x = %lg): at most %.0lf per block",
               count, data->x[i], kMaxSimulatedTrials);
    (*trials)[i] = count;
  }
}

namespace {

// The trial-by-trial walk through the blocks of one data set.
struct BlockWalk {
  DataSet* data;
  const double* psi;
  const double* trials;
  uint16_t block = 0;
  double done = 0;  // trials of the current block already drawn

  // Moves past blocks whose trials are all drawn; false after the last block.
  bool Ready() {
    while (block < data->nPoints && !(done < trials[block])) {
      block++;
      done = 0;
    }
    return block < data->nPoints;
  }
  void Record(double u) {
    if (u < psi[block])
      data->nRight[block] += 1;
    else
      data->nWrong[block] += 1;
    done += 1;
  }
};

}  // namespace

void GenerateFakeDataSet(RandomGenerator& random, DataSet* first, const double* firstPsi,
                         const double* firstTrials, DataSet* second, const double* secondPsi,
                         const double* secondTrials) {
  if (second == first) second = nullptr;
  if (second == nullptr) {
    // One data set (no blocks were merged): each block takes its trials' numbers in turn.
    for (uint16_t b = 0; b < first->nPoints; b++)
      random.DrawTrials(firstPsi[b], firstTrials[b], &first->nRight[b], &first->nWrong[b]);
    return;
  }
  // Every block is entered once, so its counts can be cleared before the draw.
  for (DataSet* d : {first, second}) {
    if (d == nullptr) continue;
    for (uint16_t i = 0; i < d->nPoints; i++) d->nRight[i] = d->nWrong[i] = 0;
  }
  BlockWalk a{first, firstPsi, firstTrials};
  BlockWalk b{second, secondPsi, secondTrials};
  // The collated blocks are the sorted ones merged in the same order, so one number serves
  // the same trial in both data sets.
  for (;;) {
    const bool moreA = a.Ready();
    const bool moreB = second != nullptr && b.Ready();
    if (!moreA && !moreB) break;
    const double u = random.Uniform();
    if (moreA) a.Record(u);
    if (moreB) b.Record(u);
  }
}

}  // namespace kelvora
