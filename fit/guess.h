// Start values: transformed regression and a shrinking grid search.
#pragma once

#include <cstdint>

#include "records/dataset.h"
#include "model/model.h"

namespace kelvora {

extern thread_local constinit double gEstimateGamma;
extern thread_local constinit double gEstimateLambda;
extern thread_local constinit uint16_t gMeshResolution;
extern thread_local constinit uint16_t gMeshIterations;

using Objective = double (*)(const double* p);

void GuessParams(DataSet* data, Model* model);
void TransformedRegression(uint16_t n, const double* x, const double* pHat, const double* nT,
                           ShapeFunction shape, double* alpha, double* beta, double gamma,
                           double lambda);
void MagicMesh(Model* model, uint16_t resolution, uint16_t iterations, double* lo, double* hi,
               Objective objective);
void MagicMeshPoint(uint32_t point, uint16_t resolution, double* out, const bool* searched,
                    const double* lo, const double* hi);

}  // namespace kelvora
