// Fitting a psychometric function to one data set, start to finish.
#pragma once

#include <cstdint>

#include "engine/dataset.h"
#include "model/model.h"

namespace kelvora {

extern thread_local constinit double gPsychSimplexSizes[4];

int16_t FitPsychometricFunction(DataSet* data, Model* model, double* out, bool verbose);
void PsychSetSimplexSizes(const DataSet* data, ShapeFunction shape, const double* p,
                          bool shiftSlope);

}  // namespace kelvora
