// Fitting a psychometric function to one data set, start to finish.
#pragma once

#include <cstdint>

#include "fit/fit_context.h"
#include "model/model.h"
#include "records/dataset.h"

namespace kelvora {

// What a fit from scratch asks for beyond the data and the model.
struct FitOptions {
  bool verbose = false;             // print the start and the fitted parameters
  const char* errorContext = "";    // goes before the messages of the errors the fit raises
  uint64_t* evaluations = nullptr;  // when given, the fit adds its objective evaluations
  uint64_t* derivativeEvaluations = nullptr;  // and the polish's evaluations of derivatives
  bool* converged = nullptr;        // when given: whether the fit reached the maximum
};

// Guesses the start, then searches; the fitted parameters go to `out` (may be null) and to
// the model's `fitted`. 0, or -1 with NaN parameters when the search failed.
int16_t FitPsychometricFunction(const DataSet* data, Model* model, double* out,
                                const FitOptions& options);
// One search of the context's objective from `start` over the parameters marked free: the
// simplex with the context's first steps, then the polish to the maximum (also from the far end
// of every bounded range with `everyBound`, else only of one the estimate ends on or near).
// 0, or -1 with `out` all NaN when the simplex failed. `converged` (when given) receives
// whether the polish's stopping rule was met.
int16_t FitCore(FitContext& context, const double* start, double* out, const bool* free,
                bool everyBound, bool* converged);
// The first steps of the simplex around p (in the context's form) into the context.
void PsychSetSimplexSizes(FitContext& context, const double* p);

}  // namespace kelvora
