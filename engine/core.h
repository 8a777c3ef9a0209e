#pragma once

#include "engine/dataset.h"
#include "engine/records.h"
#include "model/model.h"

namespace kelvora {

// The body of every engine call: fit, thresholds and slopes, statistics, simulations, limits.
void Core(DataSet* data, Model* model, SimulationSpec* simulation, RunSettings* settings);

}  // namespace kelvora
