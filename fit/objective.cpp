// The objective every fit minimises: the negative log posterior of a parameter vector.
#include "fit/objective.h"

#include "runtime/numeric.h"

namespace kelvora {

thread_local DataSet* gMLMT_data = nullptr;
thread_local Model* gMLMT_model = nullptr;
thread_local bool gMLMT_paramsConverted = false;

void set_mlmt_info(DataSet* data, Model* model, bool converted) {
  gMLMT_data = data;
  gMLMT_model = model;
  gMLMT_paramsConverted = converted;
}

void get_mlmt_info(DataSet** data, Model** model, bool* converted) {
  if (data) *data = gMLMT_data;
  if (model) *model = gMLMT_model;
  if (converted) *converted = gMLMT_paramsConverted;
}

// -log(prior product) - sum_i [r_i log psi_i + w_i log(1 - psi_i)], binomial coefficients
// left out; a forbidden or illegal vector costs INF.
double mlmt(const double* p) {
  double w[4];
  const double P = Priors(gMLMT_model, p, w, gMLMT_paramsConverted);
  if (P == 0) return INF;
  double cost = -log_vek(P);
  const double g = gLambdaEqualsGamma ? w[3] : w[2];
  const double k = 1 - g - w[3];
  const ShapeFunction shape = gMLMT_model->shape;
  const DataSet* data = gMLMT_data;
  for (uint16_t i = 0; i < data->nPoints; i++) {
    const double psi = g + k * shape(0, data->x[i], w[0], w[1], solve, F);
    cost -= xlogy_vek(data->nRight[i], psi) + xlogy_vek(data->nWrong[i], 1 - psi);
  }
  return cost;
}

}  // namespace kelvora
