// Confidence limits: percentile and BCa limits, Fisher information, bootstrap-t terms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/dataset.h"
#include "records/records.h"
#include "matrix/matrix.h"
#include "model/model.h"

namespace kelvora {

double Quantile(double p, const double* sorted, uint32_t count);
// Puts in place, among `count` values without NaN, the order statistics that Quantile reads at
// each of the levels, so that Quantile gives on them what it gives on the sorted values (the
// other values are left in some order): a partial sort, for when only a few quantiles are wanted.
void PlaceQuantileOrderStatistics(double* values, uint32_t count, const double* levels,
                                  size_t nLevels);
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
