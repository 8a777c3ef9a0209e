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
// other values are left in some order): a partial sort, for when only a few quantiles are
// wanted. False, with nothing moved, when zeros of both signs are among the values: which of
// them stands at a place is then for a sort to decide.
bool PlaceQuantileOrderStatistics(double* values, uint32_t count, const double* levels,
                                  size_t nLevels);
// The same for values that may hold NaN, so that Quantile gives at each level what it gives on
// the values sorted by SortAscending (NaN last).
void ArrangeForQuantiles(double* values, uint32_t count, const double* levels, size_t nLevels);
// Whether the percentile rule resolves level p among m order statistics: the position
// (m + 1) p - 1 lies among them, 1 / (m + 1) <= p <= m / (m + 1). Quantile is NaN elsewhere.
bool LevelResolved(double p, uint32_t m);
// The level at which the BCa rule reads the percentiles for confidence level p, with bias
// correction z0 and acceleration a: Phi(z0 + (z + z0) / (1 - a (z + z0))), z = Phi^-1(p).
double BcaLevel(double p, double z0, double a);
matrix* ExpectedFisher(matrix* result, ShapeFunction shape, const double* params,
                       const DataSet* data, Model* model);
// The derivatives of the four parameters (columns) in the estimated ones (rows): the
// identity, with gamma's column lambda's where the asymptotes are tied.
matrix* ParameterDerivs(matrix* result, const Model* model);
// The bias correction (bc) and acceleration (acc) of every column of a bundle's sim;
// BCATermsOfBundles does several bundles with their columns spread over `threads`.
void BCATerms(MatrixBundle* bundle, matrix* ldot);
void BCATermsOfBundles(MatrixBundle* const* bundles, size_t nBundles, matrix* ldot,
                       unsigned threads);
// The percentile limits (quant) and BCa limits (lims) of every column of a bundle's sim at the
// n levels; LimitsOfBundles does several bundles with their columns spread over `threads`.
void Limits(MatrixBundle* bundle, const double* levels, uint32_t n);
void LimitsOfBundles(MatrixBundle* const* bundles, size_t nBundles, const double* levels,
                     uint32_t n, unsigned threads);
void PrepareFisherTerms(DataSet* data, Model* model, SimulationSpec* simulation,
                        RunSettings* settings);
void BootstrapT(Model* model, const double* params, const DataSet* data, RunSettings* settings,
                uint32_t run);
// The bootstrap-t limits (tlims) of every column of a bundle's t1 at the n levels: with the
// studentized pivot's quantiles reflected about the estimate, 2 est - Q(1 - p) of the t1 values
// that are numbers; NaN where the estimate is.
void BootstrapTLimits(MatrixBundle* bundle, const double* levels, uint32_t n);
void VarianceEstimates(MatrixBundle* bundle, uint32_t run, matrix* fisher, matrix* cov,
                       matrix* derivs);

}  // namespace kelvora
