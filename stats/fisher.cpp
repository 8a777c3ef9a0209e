// The expected Fisher information of the model at a parameter vector.
#include "records/dataset.h"
#include "fit/objective.h"
#include "runtime/errors.h"
#include "stats/limits.h"

namespace kelvora {

matrix* ExpectedFisher(matrix* result, ShapeFunction shape, const double* params,
                       const DataSet* data, Model* model) {
  const bool useFree = model != nullptr && model->shape == shape;
  if (result == nullptr) {
    result = m_new(M_ALLOCATE, 2, 4, 4);
  } else if (m_getsize(result, 1) != 4 || m_getsize(result, 2) != 4 ||
             m_countdims(result) > 2 || !m_first(result)) {
    Bug("ExpectedFisher(): matrix is not ready or has wrong number of dimensions");
  }

  // The counts that the model expects at the data's stimulus values and numbers of trials.
  DataSet expected{};
  AllocateDataSet(&expected, data->nPoints);
  const double g = model != nullptr && model->lambdaEqualsGamma ? params[3] : params[2];
  const double k = 1.0 - g - params[3];
  for (uint16_t i = 0; i < data->nPoints; i++) {
    const double n = data->nRight[i] + data->nWrong[i];
    const double psi = g + k * shape(0.0, data->x[i], params[0], params[1], solve, F);
    expected.x[i] = data->x[i];
    expected.nRight[i] = psi * n;
    expected.nWrong[i] = n - psi * n;
  }

  double gradient[4], hessian[4][4];
  DiffLoglikelihoodEntries(shape, params, &expected, model, gradient, hessian);
  for (int16_t i = 0; i < 4; i++) {
    for (int16_t j = 0; j < 4; j++) {
      double value;
      // A tied gamma is no parameter of its own: its row is the identity's, as a fixed one's.
      if (useFree && !(Estimated(model, i) && Estimated(model, j)))
        value = i == j ? 1.0 : 0.0;
      else
        value = -hessian[i][j];
      m_setpoint(result, i, j);
      *m_val(result) = value;
    }
  }
  m_first(result);
  DisposeDataSet(&expected);
  return result;
}

matrix* ParameterDerivs(matrix* result, const Model* model) {
  m_identity(result, 4);
  if (model->lambdaEqualsGamma) {
    m_setpoint(result, GAMMA, GAMMA);
    *m_val(result) = 0.0;
    m_setpoint(result, LAMBDA, GAMMA);
    *m_val(result) = 1.0;
    m_first(result);
  }
  return result;
}

}  // namespace kelvora
