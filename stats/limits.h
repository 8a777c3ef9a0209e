// Confidence limits: percentile and BCa limits, Fisher information, bootstrap-t terms.
#pragma once

#include <cstdint>

#include "records/dataset.h"
#include "records/records.h"
#include "matrix/matrix.h"
#include "model/model.h"

namespace kelvora {

double Quantile(double p, const double* sorted, uint32_t count);
// Whether the percentile rule resolves level p among m order statistics: the position
// (m + 1) p - 1 lies among them, 1 / (m + 1) <= p <= m / (m + 1). Quantile is NaN elsewhere.
bool LevelResolved(double p, uint32_t m);
// The level at which the BCa rule reads the percentiles for confidence level p, with bias
// correction z0 and acceleration a: Phi(z0 + (z + z0) / (1 - a (z + z0))), z = Phi^-1(p).
double BcaLevel(double p, double z0, double a);
matrix* ExpectedFisher(matrix* result, ShapeFunction shape, const double* params,
                       const DataSet* data, Model* model);
void BCATerms(MatrixBundle* bundle, matrix* ldot);
void Limits(MatrixBundle* bundle, const double* levels, uint32_t n);
void PrepareFisherTerms(DataSet* data, Model* model, SimulationSpec* simulation,
                        RunSettings* settings);
void BootstrapT(Model* model, const double* params, const DataSet* data, RunSettings* settings,
                uint32_t run);
void VarianceEstimates(MatrixBundle* bundle, uint32_t run, matrix* fisher, matrix* cov,
                       matrix* derivs);

}  // namespace kelvora
