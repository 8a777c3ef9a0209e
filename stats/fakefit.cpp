// Approximating a generating distribution by the fitting model: a fit to an artificial data
// set of 1000 trials per block that follows the generating psi values.
#include <cmath>
#include <cstring>

#include "fit/fitdriver.h"
#include "runtime/errors.h"
#include "stats/montecarlo.h"

namespace kelvora {

void FakeFit(Model* model, double* out, uint16_t n, const double* x, const double* psi,
             ShapeFunction shape, const double* params, const char* errorContext) {
  const bool fromParams = shape != nullptr && params != nullptr;
  if (n < 2) Bug("FakeFit(): at least 2 points required");
  if (psi != nullptr && fromParams)
    Bug("FakeFit(): must fit using psi values, or function parameters, not both");
  if (psi == nullptr && !fromParams) Bug("FakeFit(): need psi");
  if (x == nullptr && !fromParams) Bug("FakeFit(): need x");

  Model copy = *model;
  double p[4] = {0, 0, 0, 0};  // out may be params itself
  if (fromParams) std::memcpy(p, params, sizeof p);

  DataSet fake{};
  AllocateDataSet(&fake, n);
  if (x != nullptr) {
    std::memcpy(fake.x, x, n * sizeof(double));
  } else {
    // From F = 0.01 to F = 0.99 of the generating shape, within what the model can take.
    double lo = shape(0.01, 0.0, p[0], p[1], solve, X);
    double hi = shape(0.99, 0.0, p[0], p[1], solve, X);
    lo = MakeLegal(model->shape, ALPHA, MakeLegal(model->shape, X, lo));
    hi = MakeLegal(model->shape, ALPHA, MakeLegal(model->shape, X, hi));
    if (lo == hi)
      VekError("%s%s function cannot approximate generating distribution", errorContext,
               FunctionName(model->shape));
    for (uint16_t i = 0; i < n; i++) fake.x[i] = lo + i * (hi - lo) / (n - 1);
  }
  for (uint16_t i = 0; i < n; i++) {
    const double q = psi != nullptr
                         ? psi[i]
                         : p[2] + (1.0 - p[2] - p[3]) * shape(0.0, fake.x[i], p[0], p[1], solve, F);
    fake.nRight[i] = std::floor(1000.0 * q + 0.5);
    fake.nWrong[i] = 1000.0 - fake.nRight[i];
  }

  FitPsychometricFunction(&fake, &copy, out, {.errorContext = errorContext});
  DisposeDataSet(&fake);
}

}  // namespace kelvora
