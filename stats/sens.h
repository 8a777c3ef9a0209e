// Sensitivity analysis: parameter sets on the boundary of a likelihood-based region.
#pragma once

#include <cstdint>

#include "records/dataset.h"
#include "records/records.h"
#include "matrix/matrix.h"
#include "model/model.h"

namespace kelvora {

void FindSensParams(matrix* sensParams, matrix* inRegion, matrix* pSim, uint16_t nSens,
                    double sensCoverage, DataSet* data, Model* model, SimulationSpec* simulation);

}  // namespace kelvora
