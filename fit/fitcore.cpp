// One refit with the objective's context and simplex sizes already prepared by the caller.
#include <cstring>

#include "fit/fitdriver.h"
#include "fit/objective.h"
#include "fit/simplex.h"
#include "runtime/numeric.h"

namespace kelvora {

int16_t FitCore(const double* start, double* out, bool* free) {
  const bool gammaFree = free[2];
  // With the asymptotes tied the objective takes gamma from lambda, so gamma is not searched.
  if (gLambdaEqualsGamma) free[2] = false;
  std::memmove(out, start, 4 * sizeof(double));
  const int16_t result = SimplexSearch(4, out, free, gPsychSimplexSizes, mlmt);
  if (result < 0)
    for (int i = 0; i < 4; i++) out[i] = NaN;
  free[2] = gammaFree;
  if (gLambdaEqualsGamma) out[2] = out[3];
  return result < 0 ? -1 : 0;
}

}  // namespace kelvora
