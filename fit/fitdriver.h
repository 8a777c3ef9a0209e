// Fitting a psychometric function to one data set, start to finish.
#pragma once

#include <cstdint>

#include "records/dataset.h"
#include "model/model.h"

namespace kelvora {

extern thread_local constinit double gPsychSimplexSizes[4];

int16_t FitPsychometricFunction(DataSet* data, Model* model, double* out, bool verbose);
// One search of the objective (its context and the simplex sizes already set) from `start`
// over the parameters marked free; 0, or -1 with `out` all NaN when the search failed.
int16_t FitCore(const double* start, double* out, bool* free);
void PsychSetSimplexSizes(const DataSet* data, ShapeFunction shape, const double* p,
                          bool shiftSlope);

}  // namespace kelvora
