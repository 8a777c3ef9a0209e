// The self test: the platform's floating-point behaviour, then a Weibull fit to a fixed
// two-alternative data set compared with stored reference values.
#include "engine/selftest.h"

#include <cmath>
#include <cstring>

#include "engine/entry.h"
#include "fit/fitdriver.h"
#include "model/prior.h"
#include "prefs/batch.h"
#include "prefs/prefs.h"
#include "runtime/fptest.h"

namespace kelvora {

namespace {

constexpr char kPrefs[] = "#shape Weibull\n#n_intervals 2\n#verbose false\n#runs 0\n#write_pa_est 0\n";

// Column by column: stimulus values, numbers correct, numbers wrong. Some counts correct
// exceed the counts wrong, so the layout guess reads the columns as XRW.
constexpr double kData[24] = {
    1.0, 4.0, 6.0, 1.6, 3.5, 1.8, 3.0, 2.5,
    20, 40, 40, 23, 52, 35, 49, 40,
    20, 0, 0, 17, 8, 25, 11, 20,
};

constexpr double kReference[4] = {3.06836, 4.00961, 0.5, 3.09818e-07};

// Percent by which a fitted parameter may miss its reference, and how far one may miss it
// absolutely where the reference lies within kNearPriorEnd of an end of its prior.
constexpr double kTolerancePercent = 0.1;
constexpr double kAbsoluteTolerance = 1e-6;
constexpr double kNearPriorEnd = 1e-4;

void PrintParams(const char* label, const Model* model, const double* values) {
  mexPrintf("%s", label);
  for (int i = 0; i < 4; i++)
    mexPrintf("%.1s = %lg%s", model->params[i].name, values[i], i < 3 ? ", " : "}\n");
}

}  // namespace

bool SelfTestPasses(double fitted, double reference, const Prior& prior, double* miss,
                    bool* absolute) {
  *absolute = false;
  if (prior.fn == FlatPrior || prior.fn == CosinePrior || prior.fn == BetaPrior)
    *absolute = std::fabs(reference - prior.args[0]) <= kNearPriorEnd ||
                std::fabs(reference - prior.args[1]) <= kNearPriorEnd;
  *miss = *absolute ? std::fabs(fitted - reference)
                    : std::fabs(fitted - reference) * 100.0 / reference;
  // A failed fit leaves NaN, which must count as out, not slip past the comparison.
  return *absolute ? *miss <= kAbsoluteTolerance : *miss <= kTolerancePercent;
}

int SelfTest() {
  mexPrintf("kelvora engine self test (engine version = %s)\n\n(1) ", kEngineVersion);
  const bool fpOK = TestFloatingPointBehaviour();

  // Local copies: the batch and the data wrapper work on memory they may not own for longer
  // than this call.
  char text[sizeof kPrefs];
  std::memcpy(text, kPrefs, sizeof kPrefs);
  double values[24];
  std::memcpy(values, kData, sizeof kData);

  const RunRecords job = ReadRunRecords(
      BatchString(text, static_cast<uint32_t>(sizeof kPrefs - 1), false), values, 8, 3, true);
  Model* model = job.model;

  mexPrintf("\n(2) Fitting Weibull function to standard 2AFC data...\n");
  FitPsychometricFunction(job.data, model, nullptr, {.verbose = job.settings->verbose});

  double start[4];
  double fitted[4];
  for (int i = 0; i < 4; i++) {
    start[i] = model->params[i].value;
    fitted[i] = model->params[i].fitted;
  }
  PrintParams("      initial guess : {", model, start);
  PrintParams("  fitted parameters : {", model, fitted);
  PrintParams("          should be : {", model, kReference);
  mexPrintf("\n");

  bool fitOK = true;
  for (int i = 0; i < 4; i++) {
    double miss;
    bool absolute;
    if (SelfTestPasses(fitted[i], kReference[i], model->params[i].prior, &miss, &absolute))
      continue;
    if (absolute)
      mexPrintf("Warning: %s is %lg out, more than %lg from a reference on a bound of its prior\n",
                model->params[i].name, miss, kAbsoluteTolerance);
    else
      mexPrintf("Warning: %s is %lg%% out\n", model->params[i].name, miss);
    fitOK = false;
  }
  if (!fpOK)
    mexPrintf("Warning: IEEE standards not fully supported.\n"
              "Floating-point results from this compiled version are likely to be\n"
              "inaccurate and unpredictable.\n");
  if (fitOK && fpOK)
    mexPrintf("*** success! ***\n");
  else if (fitOK)
    mexPrintf("However, this particular fit was successful.\n");
  else if (fpOK)
    mexPrintf("Sorry, the kelvora engine has not been properly debugged for your platform.\n"
              "Results may be unreliable.\n");

  // Releases the result matrices and the records, then reports leaks.
  CleanUp(job.data, job.model, job.simulation, job.settings);
  return fitOK && fpOK ? 0 : 1;
}

}  // namespace kelvora
