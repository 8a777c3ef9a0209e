// The printed description of a model: the formula, the design, fixed values and priors.
#include <cmath>
#include <cstdio>

#include "runtime/console.h"
#include "model/model.h"
#include "model/prior.h"

namespace kelvora {

void ReportModel(const Model* model) {
  const ModelParam* params = model->params;
  // With gamma tied to lambda the formula prints lambda's name in both places, as gamma's own
  // entry is not in use.
  const char* g = model->lambdaEqualsGamma ? params[LAMBDA].name : params[GAMMA].name;
  const char* shiftLabel = "x at F(x)==0.5";
  // Gives, for example, dPsi/d(log10 x) at F(x)==0.5. The label serves both a fixed slope and the
  // slope prior, so the two lines read alike.
  char slopeLabel[64];
  std::snprintf(slopeLabel, sizeof slopeLabel, "d%s/d%s at F(x)==0.5", model->cutPsi ? "Psi" : "F",
                model->logSlopes ? "(log10 x)" : "x");
  char tailLabel[64];
  std::snprintf(tailLabel, sizeof tailLabel, "F(%lg)", model->xAtChance);

  // Ends without a newline because one of the design branches below finishes the sentence.
  ConsolePrintf("psi(x) = %s + (1 - %s - %s) * F(x, %s, %s)\nusing %s function for F ", g, g,
                params[LAMBDA].name, params[ALPHA].name, params[BETA].name,
                FunctionName(model->shape));

  const ModelParam& gamma = params[GAMMA];
  if (model->lambdaEqualsGamma) {
    ConsolePrintf("\n(note that upper and lower asymptote offsets are forced to be equal)\n");
  } else if (model->nIntervals == 1) {
    ConsolePrintf("and assuming single-interval design\n");
  } else {
    // For two intervals the expected gamma is 1/2: fixed at 0.5 it is shown in brackets, fixed at
    // 0.3 it gets a note. The tolerance of 1e-6 lets 0.3333333 pass as 1/3.
    ConsolePrintf("and assuming %huAFC design", model->nIntervals);
    if (gamma.free)
      ConsolePrintf("\n(note, however, that %s has been explicitly allowed to vary)\n", g);
    else if (std::fabs(gamma.value - 1.0 / model->nIntervals) > 1e-6)
      ConsolePrintf("\n(note, however, that %s has been explicitly fixed at %lg)\n", g,
                    gamma.value);
    else
      ConsolePrintf(" (%s = %lg)\n", g, gamma.value);
  }

  for (int i = 0; i < 4; ++i) {
    if (i == GAMMA && model->lambdaEqualsGamma) continue;
    const ModelParam& param = params[i];
    if (param.free) {
      // The newline depends on ReportPrior's result, so a zero return adds no blank line.
      if (ReportPrior(param.name, &param.prior)) ConsolePrintf("\n");
    } else if (!(i == GAMMA && model->nIntervals > 1)) {  // a fixed gamma of an nAFC design
      const char* label = param.name;                      // was reported with the design
      // In shift/slope form the first two entries hold a threshold and a slope, so their own names
      // would mislabel the values.
      if (model->shiftSlopeForm && i == ALPHA) label = shiftLabel;
      if (model->shiftSlopeForm && i == BETA) label = slopeLabel;
      ConsolePrintf("%s is fixed at %lg\n", label, param.value);
    }
  }

  if (ReportPrior(tailLabel, &model->tailDriftPrior)) ConsolePrintf(" (no signal present)\n");
  if (ReportPrior(shiftLabel, &model->shiftPrior)) ConsolePrintf("\n");
  if (ReportPrior(slopeLabel, &model->slopePrior)) ConsolePrintf("\n");
}

}  // namespace kelvora
