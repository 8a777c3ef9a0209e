// One fit of the model to one data set: collate, guess, size the simplex, search.
#include "fit/fitdriver.h"

#include <cstring>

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

int16_t FitPsychometricFunction(DataSet* data, Model* model, double* out, bool verbose) {
  double local[4];
  if (!out) out = local;
  DataSet collated = {0, nullptr, nullptr, nullptr};
  CollateData(&collated, data, nullptr);
  GuessParams(&collated, model);
  if (verbose) {
    ConsolePrintf("fitting to original data\ninitial: {");
    PrintParams(model, false);
  }
  CheckModel(model, true);

  bool free[4];
  for (int i = 0; i < 4; i++) {
    out[i] = model->params[i].value;
    free[i] = model->params[i].free;
  }
  if (model->shiftSlopeForm) TranslateAB(model->shape, out, 1);
  PsychSetSimplexSizes(&collated, model->shape, out, model->shiftSlopeForm);

  int16_t result;
  {
    // The collated data are disposed of below: the objective's context is this block's only.
    ObjectiveScope objective(&collated, model, model->shiftSlopeForm);
    result = FitCore(out, out, free);
  }
  if (result >= 0 && model->shiftSlopeForm) TranslateAB(model->shape, out, 0);
  for (int i = 0; i < 4; i++) model->params[i].fitted = out[i];
  DisposeDataSet(&collated);

  if (verbose) {
    ConsolePrintf("  final: {");
    PrintParams(model, true);
  }
  return result < 0 ? -1 : 0;
}

}  // namespace kelvora
