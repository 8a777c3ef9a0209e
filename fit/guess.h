// Start values: transformed regression and a shrinking grid search.
#pragma once

#include <cstdint>

#include "fit/simplex.h"
#include "records/dataset.h"
#include "model/model.h"

namespace kelvora {

// The start values of a fit to the (collated) data into the model's `value`s, as its guess
// settings say; returns the evaluations of the objective it made. errorContext goes before
// the messages of the errors it raises.
uint64_t GuessParams(const DataSet* data, Model* model, const char* errorContext);
void TransformedRegression(uint16_t n, const double* x, const double* pHat, const double* nT,
                           ShapeFunction shape, double* alpha, double* beta, double gamma,
                           double lambda, const char* errorContext);
// The best point of the grid search over [lo, hi] of the model's free parameters into the
// model's `fitted` (the model already checked).
void MagicMesh(Model* model, uint16_t resolution, uint16_t iterations, double* lo, double* hi,
               ObjectiveFunction objective, void* context);
void MagicMeshPoint(uint32_t point, uint16_t resolution, double* out, const bool* searched,
                    const double* lo, const double* hi);

}  // namespace kelvora
