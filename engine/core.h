#pragma once

#include "records/dataset.h"
#include "records/records.h"
#include "model/model.h"

namespace kelvora {

// The body of every engine call: fit, thresholds and slopes, statistics, simulations, limits.
void Core(DataSet* data, Model* model, SimulationSpec* simulation, RunSettings* settings);

}  // namespace kelvora
