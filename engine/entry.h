// The exported entry point and its clean-up.
#pragma once

#include <cstdint>

#include "records/dataset.h"
#include "records/records.h"
#include "host/mex_api.h"
#include "model/model.h"

extern "C" {
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
const char* mexVersion(void);
}

namespace kelvora {

extern const char version[];        // "MATLAB 5 compatible"
extern const char kEngineVersion[];  // KELVORA_VERSION (engine/version.h)

bool LegalArg1(const mxArray* a);
bool LegalArg2(const mxArray* a);
// The index-th (from 1) argument: the array itself for inputs, the slot's address for outputs.
void* mxArg(void* list, int count, uint16_t index, bool input);
void CleanUp(DataSet* data, Model* model, SimulationSpec* simulation, RunSettings* settings);

}  // namespace kelvora
