// The parametric bootstrap: simulated data sets from the generating distribution, refitted.
#pragma once

#include <cstdint>

#include "records/dataset.h"
#include "runtime/random.h"
#include "records/records.h"
#include "model/model.h"

namespace kelvora {

void MonteCarlo(DataSet* data, Model* model, SimulationSpec* simulation, RunSettings* settings);
void MonteCarloGenerators(const DataSet* data, ShapeFunction shape, const double* params,
                          const double* genValues, double** psi, double** trials);
// Draws the trials of `first` (and, with the same numbers, of the merged blocks `second`,
// unless null or first itself) from `random`.
void GenerateFakeDataSet(RandomGenerator& random, DataSet* first, const double* firstPsi,
                         const double* firstTrials, DataSet* second, const double* secondPsi,
                         const double* secondTrials);
// Lifts a free guess or lapse rate below 0.01 to 0.01 (lapse first), unless its prior
// forbids that value: a start on the edge of the search.
void NudgeStartFromZero(Model* model, double* start);
// errorContext goes before the messages of the errors the fit raises.
void FakeFit(Model* model, double* out, uint16_t n, const double* x, const double* psi,
             ShapeFunction shape, const double* params, const char* errorContext);

}  // namespace kelvora
