// The objective every fit minimises: the negative log posterior of a parameter vector.
#include "fit/objective.h"

#include "runtime/numeric.h"

namespace kelvora {

// -log(prior product) - sum_i [r_i log psi_i + w_i log(1 - psi_i)], binomial coefficients
// left out; a forbidden or illegal vector costs INF.
double NegLogPosterior(FitContext& context, const double* p) {
  context.evaluations++;
  const Model* model = context.model;
  double w[4];
  const double P = Priors(model, p, w, context.shiftSlope);
  if (P == 0) return INF;
  double cost = -log_vek(P);
  const double g = model->lambdaEqualsGamma ? w[3] : w[2];
  const double k = 1 - g - w[3];
  const ShapeFunction shape = model->shape;
  const DataSet* data = context.data;
  for (uint16_t i = 0; i < data->nPoints; i++) {
    const double psi = g + k * shape(0, data->x[i], w[0], w[1], solve, F);
    cost -= xlogy_vek(data->nRight[i], psi) + xlogy_vek(data->nWrong[i], 1 - psi);
  }
  return cost;
}

double SearchObjective(const double* p, void* fitContext) {
  return NegLogPosterior(*static_cast<FitContext*>(fitContext), p);
}

double LogPosteriorDerivative(const FitContext& context, const double* p, int16_t wrt) {
  return DiffLoglikelihood(context.model->shape, p, wrt, context.data, context.model);
}

}  // namespace kelvora
