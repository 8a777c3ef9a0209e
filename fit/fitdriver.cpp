// One fit of the model to one data set: collate, guess, size the simplex, search.
#include "fit/fitdriver.h"

#include <cstring>

#include "fit/fit_polish.h"
#include "fit/guess.h"
#include "fit/objective.h"
#include "fit/simplex.h"
#include "runtime/console.h"
#include "runtime/numeric.h"

namespace kelvora {

namespace {

void PrintParams(const Model* model, bool fitted) {
  for (int i = 0; i < 4; i++) {
    const ModelParam& param = model->params[i];
    ConsolePrintf("%s = %lg%s", param.name, fitted ? param.fitted : param.value,
                  i < 3 ? ", " : "}\n");
  }
}

}  // namespace

// Runs in two stages on the same vector: the simplex moves `out` from the start, then the polish
// climbs on from there. A failed simplex skips the polish, so `converged` is then false.
int16_t FitCore(FitContext& context, const double* start, double* out, const bool* free,
                bool everyBound, bool* converged) {
  const bool tied = context.model->lambdaEqualsGamma;
  // The tie is applied to a copy, so the caller's flags stay as they were.
  bool searched[4] = {free[0], free[1], free[2], free[3]};
  // With the asymptotes tied the objective takes gamma from lambda, so gamma is not searched.
  if (tied) searched[2] = false;
  // A move, not a copy, since `start` and `out` may be the same array, as in the call below.
  std::memmove(out, start, 4 * sizeof(double));
  const int16_t result =
      SimplexSearch(4, out, searched, context.simplexSizes, SearchObjective, &context);
  // The simplex stops near the minimum; the polish finishes the climb.
  const bool reached = result >= 0 && PolishFit(context, searched, everyBound, out);
  if (result < 0)
    for (int i = 0; i < 4; i++) out[i] = NaN;
  // The search left gamma at its start: from gamma 0.5 and a fitted lambda of 0.02, gamma becomes
  // 0.02 here.
  if (tied) out[2] = out[3];
  if (converged != nullptr) *converged = reached;
  return result < 0 ? -1 : 0;
}

int16_t FitPsychometricFunction(const DataSet* data, Model* model, double* out,
                                const FitOptions& options) {
  double local[4];
  if (!out) out = local;
  DataSet collated = {0, nullptr, nullptr, nullptr};
  CollateData(&collated, data, nullptr);
  // Needs the collated set, as unsorted x is an error there. It leaves the start in each
  // parameter's `value`, as alpha and beta in either form.
  uint64_t evaluations = GuessParams(&collated, model, options.errorContext);
  if (options.verbose) {
    ConsolePrintf("fitting to original data\ninitial: {");
    PrintParams(model, false);
  }
  CheckModel(model, true, options.errorContext);

  bool free[4];
  for (int i = 0; i < 4; i++) {
    out[i] = model->params[i].value;
    free[i] = model->params[i].free;
  }
  // In shift-and-slope form the search runs on threshold and slope, so the start is turned before
  // the simplex steps are sized around it.
  if (model->shiftSlopeForm) TranslateAB(model->shape, out, 1, model->logSlopes);
  FitContext context{&collated, model, model->shiftSlopeForm};
  PsychSetSimplexSizes(context, out);
  const int16_t result = FitCore(context, out, out, free, true, options.converged);
  evaluations += context.evaluations;
  // Back to alpha and beta for the caller and the model; a failed fit holds only NaN, with nothing
  // to turn.
  if (result >= 0 && model->shiftSlopeForm) TranslateAB(model->shape, out, 0, model->logSlopes);
  for (int i = 0; i < 4; i++) model->params[i].fitted = out[i];
  // The context points at this set, so it must outlive the search.
  DisposeDataSet(&collated);
  // Added to the caller's running total: the guess's grid search plus this search.
  if (options.evaluations != nullptr) *options.evaluations += evaluations;
  if (options.derivativeEvaluations != nullptr)
    *options.derivativeEvaluations += context.derivativeEvaluations;

  if (options.verbose) {
    ConsolePrintf("  final: {");
    PrintParams(model, true);
  }
  return result < 0 ? -1 : 0;
}

}  // namespace kelvora
