// The parametric bootstrap: simulated data sets from the generating distribution, refitted.
#pragma once

#include <cstdint>

#include "records/dataset.h"
#include "records/records.h"
#include "model/model.h"

namespace kelvora {

void MonteCarlo(DataSet* data, Model* model, SimulationSpec* simulation, RunSettings* settings);
void MonteCarloGenerators(const DataSet* data, ShapeFunction shape, const double* params,
                          const double* genValues, double** psi, double** trials);
void GenerateFakeDataSet(DataSet* first, const double* firstPsi, const double* firstTrials,
                         DataSet* second, const double* secondPsi, const double* secondTrials);
void FakeFit(Model* model, double* out, uint16_t n, const double* x, const double* psi,
             ShapeFunction shape, const double* params);

}  // namespace kelvora
