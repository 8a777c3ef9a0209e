// The objective (negative log posterior) and its derivatives.
#pragma once

#include <cstdint>

#include "fit/fit_context.h"
#include "matrix/matrix.h"
#include "model/model.h"
#include "records/dataset.h"
#include "records/records.h"

namespace kelvora {

// The objective every fit minimises: minus the log posterior of p given the context's data
// (binomial coefficients left out), INF for a vector the model forbids. Counts itself in
// context.evaluations.
double NegLogPosterior(FitContext& context, const double* p);
// The same for the searches, whose context is a FitContext.
double SearchObjective(const double* p, void* fitContext);
// The first derivative (wrt a parameter code) or the second (wrt_both(a, b)) of the log
// posterior in the context at p = (alpha, beta, gamma, lambda): the likelihood under the
// model's shape and the priors on its free parameters.
double LogPosteriorDerivative(const FitContext& context, const double* p, int16_t wrt);

// The same derivatives for a data set under any shape; the model's priors count only when
// its shape is that shape.
double DiffLoglikelihood(ShapeFunction shape, const double* p, int16_t wrt, const DataSet* data,
                         const Model* model);
// All of them in one pass: every first derivative and every second one. With the asymptotes
// tied (`lambdaEqualsGamma`) lambda's entries are through the tie and gamma's are 0.
void DiffLoglikelihoodEntries(ShapeFunction shape, const double* p, const DataSet* data,
                              const Model* model, double gradient[4], double hessian[4][4]);
// Whether parameter i is estimated: free, and not gamma tied to lambda.
bool Estimated(const Model* model, int i);
// The derivatives (4 x cuts) of the thresholds and slopes at the cuts with respect to the free
// parameters (0 for a fixed one), at the cuts on F or, for a set of psi cuts, on psi; through
// the tie into lambda's row where the asymptotes are tied.
void Derivs(matrix* thresholdDerivs, matrix* slopeDerivs, const Model* model,
            ShapeFunction shape, const double* p, uint16_t nCuts, const double* cuts);
void Derivs(matrix* thresholdDerivs, matrix* slopeDerivs, const Model* model,
            ShapeFunction shape, const double* p, const CutBundles& set);

}  // namespace kelvora
