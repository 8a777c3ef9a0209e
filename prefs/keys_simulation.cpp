// Keys of the simulations and statistics: generating distribution, runs, seed, cuts and
// confidence levels, sensitivity analysis, refitting, bootstrap-t and the adaptive hooks.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

#include "records/adaptive.h"
#include "records/records.h"
#include "prefs/keys.h"
#include "prefs/prefs.h"
#include "runtime/errors.h"
#include "runtime/keyword.h"
#include "runtime/numeric.h"
#include "runtime/random.h"
#include "runtime/registry.h"

namespace kelvora {

namespace {

// Matrices are sized with signed 32-bit extents, so a run count must fit one.
constexpr double kMaxRuns = 2147483647.0;
// nGenValues is a 16-bit field.
constexpr uint32_t kMaxGenValues = 65535;

// Reads the options for simulation and statistics into the two records and settles them in a final
// pass. Most values go straight to their field after a range check; the adaptive entries are held
// in the walk state until all three can be handed over together. The finisher also runs for keys
// that were given, because several options restrict each other. Such a check sits at the later key
// of the pair or consults the read flags, which are complete before the pass begins.
double ReadChecked(const char* value, uint32_t length, const char* key, double minimum,
                   double maximum, bool whole, bool finite, bool number) {
  return CheckValue(ReadScalar(value, length, key), key, minimum, maximum, whole, finite,
                    number);
}

// CUTS and CONF: levels from 0 to 1, or percentages when any value exceeds 1; a lone NaN
// means none at all.
void ReadLevels(const char* value, uint32_t length, const char* key, double** list,
                uint32_t* count) {
  uint32_t n = 0;
  double* v = ReadDoubles(value, length, nullptr, &n, 0, 0, key);
  // After this a lone NaN looks the same as an empty entry: no list and a count of 0.
  if (n == 1 && std::isnan(v[0])) {
    Destroy(v);
    v = nullptr;
    n = 0;
  }
  double scale = 1.0;
  // One value above 1 rescales the whole list. "2.5 50 97.5" becomes 0.025, 0.5 and 0.975, and in
  // "0.5 50" the first value is also read as a percentage and becomes 0.005.
  for (uint32_t i = 0; i < n; i++)
    if (v[i] > 1.0) scale = 0.01;
  // The check sees the value as the user wrote it, before scaling, so its upper bound is 100.
  for (uint32_t i = 0; i < n; i++) v[i] = CheckValue(v[i], key, 0, 100, false, true, true) * scale;
  if (n > 0) {
    // SortDoubles takes a 16-bit count, and a list of 65536 values would be passed to it as 0;
    // longer lists therefore go to qsort.
    if (n <= UINT16_MAX)
      SortDoubles(1, static_cast<uint16_t>(n), v);
    else
      std::qsort(v, n, sizeof(double), dcmp);
  }
  *list = v;
  *count = n;
}

// Default lists are allocated in the same way as lists read from text, so the owner of the record
// can free either kind without knowing which it has.
double* NewList(std::initializer_list<double> values, uint32_t* count) {
  double* list = New<double>(static_cast<uint32_t>(values.size()));
  uint32_t i = 0;
  for (double v : values) list[i++] = v;
  *count = i;
  return list;
}


}  // namespace

void ReadSimulationKey(PrefsState& s, int key, const char* value, uint32_t length) {
  SimulationSpec* simulation = s.simulation;
  RunSettings* settings = s.settings;
  const char* name = KeyName(key);
  switch (key) {
    case kGenShape: {
      char word[kWordSize];
      ReadWord(value, length, word);
      simulation->genShape = MatchShape(word, name);
      break;
    }
    case kGenParams:
      // Exactly four numbers are required, and they are written into the record's own array.
      ReadDoubles(value, length, simulation->genParams, nullptr, 4, 4, name);
      for (int i = 0; i < 4; i++) {
        char element[32];
        // The message names the element, counted from 1, instead of the option as a whole.
        std::snprintf(element, sizeof element, "GEN_PARAMS element #%d", i + 1);
        CheckValue(simulation->genParams[i], element, -INF, INF, false, true, true);
      }
      simulation->genParamsGiven = true;
      break;
    case kGenValues: {
      uint32_t n = 0;
      // The upper bound is UINT32_MAX and not 0, because 0 would also switch off the minimum of
      // one value. The real upper limit is tested next.
      simulation->genValues = ReadDoubles(value, length, nullptr, &n, 1, UINT32_MAX, name);
      // This must come before the cast, which would turn 65536 values into a count of 0.
      if (n > kMaxGenValues)
        VekError("%s should contain between %u and %u values", name, 1u, kMaxGenValues);
      simulation->nGenValues = static_cast<uint16_t>(n);
      break;
    }
    case kRuns: {
      const double v = ReadChecked(value, length, name, 0, INF, true, true, true);
      // The limit is tested apart from the range check, so that the message can state it in full
      // digits, and before the conversion to an integer.
      if (v > kMaxRuns) VekError("%s cannot be greater than %.0f", name, kMaxRuns);
      simulation->runs = static_cast<uint32_t>(v);
      break;
    }
    case kRandomSeed: {
      const double v = ReadChecked(value, length, name, 0, INF, true, true, true);
      // This is the largest value that the signed 32-bit seed field can hold.
      if (v > 2147483647.0)
        VekError(
            "the user-supplied random seed overflowed the internal integer representation for "
            "random numbers");
      simulation->randomSeed = static_cast<int32_t>(v);
      break;
    }
    case kComputeStats:
      settings->computeStats = ReadBoolean(value, length, name);
      break;
    case kAdaptiveMethod:
      // With no buffer and no capacity the whole text is copied, without the 29-character cut of
      // ReadWord. The copy is freed when ADAPTIVE_LIMITS is finished.
      s.adaptiveMethod = ReadString(value, length, nullptr, nullptr);
      break;
    case kAdaptiveParams:
      s.adaptiveParams = ReadDoubles(value, length, nullptr, &s.nAdaptiveParams, 0, 0, name);
      break;
    case kAdaptiveLimits:
      s.adaptiveLimits = ReadDoubles(value, length, nullptr, nullptr, 2, 2, name);
      break;
    case kSens:
      settings->nSens =
          static_cast<uint16_t>(ReadChecked(value, length, name, 0, 16, true, true, true) + 0.5);
      break;
    case kSensCoverage: {
      const double v = ReadChecked(value, length, name, 0, 100, false, true, true);
      // Values above 1 are percentages, so 50 becomes 0.5, while exactly 1 is taken as a fraction
      // and means full coverage.
      settings->sensCoverage = v > 1.0 ? v / 100.0 : v;
      break;
    }
    case kCuts:
      ReadLevels(value, length, name, &settings->cuts, &settings->nCuts);
      break;
    case kPsiCuts:
      ReadLevels(value, length, name, &settings->psiCuts, &settings->nPsiCuts);
      break;
    case kConf:
      ReadLevels(value, length, name, &settings->conf, &settings->nConf);
      break;
    case kRefit:
      settings->refit = ReadBoolean(value, length, name);
      break;
    case kDoBootstrapT:
      settings->doBootstrapT = ReadBoolean(value, length, name);
      break;
    case kThreads:
      simulation->threads =
          static_cast<uint16_t>(ReadChecked(value, length, name, 0, 1024, true, true, true));
      break;
    case kCalibrate: {
      const double v = ReadChecked(value, length, name, 0, INF, true, true, true);
      if (v > kMaxRuns) VekError("%s cannot be greater than %.0f", name, kMaxRuns);
      settings->calibrate = static_cast<uint32_t>(v);
      break;
    }
    case kPosterior: {
      char word[kWordSize];
      ReadWord(value, length, word);
      // As with the other word options, the result is the position in the list, and 2 selects
      // "grid".
      settings->posterior = MatchString(name, word, false, true, true, 2, "none", "grid") == 2;
      break;
    }
    case kProfile:
      settings->profile = ReadBoolean(value, length, name);
      break;
    case kOverdispersion: {
      char word[kWordSize];
      ReadWord(value, length, word);
      settings->overdispersion =
          MatchString(name, word, false, true, true, 2, "none", "beta-binomial") == 2;
      break;
    }
    default:
      Bug("ReadSimulationKey(): key %d is not a simulation key", key);
  }
}

void FinishSimulationKey(PrefsState& s, int key) {
  SimulationSpec* simulation = s.simulation;
  RunSettings* settings = s.settings;
  const bool given = s.read[key];
  switch (key) {
    case kGenShape:
      // SHAPE is finished earlier in key order, so its default is already in place when it is
      // copied.
      if (!given) simulation->genShape = s.model->shape;
      // Naming the model's own shape is no conflict; only a different one needs parameters of its
      // own, as the fitted ones belong to another function.
      if (simulation->genShape != s.model->shape && !s.read[kGenParams])
        VekError(
            "a different shape has been given for the generating function\nbut generating "
            "parameters have not been specified");
      break;
    case kGenParams:
      if (!given) simulation->genParamsGiven = false;
      break;
    case kGenValues:
      if (!given) {
        simulation->genValues = nullptr;
        simulation->nGenValues = 0;
      }
      // GEN_PARAMS and GEN_VALUES are alternatives. The flags can be compared here because the
      // walk over the entries has ended.
      if (given && s.read[kGenParams])
        VekError(
            "conflicting options: generating distribution has been specified both as a "
            "parameter set and as a set of expected values");
      break;
    case kRuns:
      if (!given) simulation->runs = 0;
      break;
    case kRandomSeed:
      // A seed is drawn only when none was given, so a run with RANDOM_SEED can be repeated.
      if (!given) simulation->randomSeed = FreshSeed();
      break;
    case kComputeStats:
      if (!given) settings->computeStats = true;
      break;
    // Nothing happens for these two until ADAPTIVE_LIMITS, the last of the three in key order,
    // hands over the set.
    case kAdaptiveMethod:
    case kAdaptiveParams:
      break;
    case kAdaptiveLimits: {
      // A parameter entry with no numbers is still an adaptive key that was given.
      static const double kNoParams = 0.0;
      const double* params = s.adaptiveParams;
      // The count stays 0 in this case; the non-null pointer alone tells the callee that the key
      // was present.
      if (params == nullptr && s.read[kAdaptiveParams]) params = &kNoParams;
      // The call is made even when no adaptive key was given, with null pointers and a count of 0.
      CSetUpAdaptiveProcedure(s.adaptiveMethod, static_cast<uint16_t>(s.nAdaptiveParams),
                              params, s.adaptiveLimits);
      Destroy(s.adaptiveMethod);
      Destroy(s.adaptiveParams);
      Destroy(s.adaptiveLimits);
      // The walk state outlives this pass, so the freed pointers are cleared.
      s.adaptiveMethod = nullptr;
      s.adaptiveParams = nullptr;
      s.adaptiveLimits = nullptr;
      break;
    }
    case kSens:
      if (!given) settings->nSens = 8;
      break;
    case kSensCoverage:
      if (!given) settings->sensCoverage = 0.5;
      break;
    case kCuts:
      // The defaults are written as ReadLevels would leave them: fractions in ascending order.
      if (!given) settings->cuts = NewList({0.2, 0.5, 0.8}, &settings->nCuts);
      break;
    case kPsiCuts:
      if (!given) {
        // Unlike CUTS, this option has no default levels, and null with 0 is also what a lone NaN
        // gives.
        settings->psiCuts = nullptr;
        settings->nPsiCuts = 0;
      }
      break;
    case kConf:
      if (!given) settings->conf = NewList({0.023, 0.159, 0.841, 0.977}, &settings->nConf);
      break;
    case kRefit: {
      // Any departure from simulating with the fitted model counts as custom. All three parts are
      // finished at earlier keys, so explicit and default values are treated alike.
      const bool custom = simulation->genValues != nullptr || simulation->genParamsGiven ||
                          simulation->genShape != s.model->shape;
      // Refitting is switched on by default only when there are runs, parameters are computed and
      // nothing is custom. This default can never trigger the two errors below, which concern an
      // explicit REFIT.
      if (!given) settings->refit = simulation->runs > 0 && settings->computeParams && !custom;
      if (settings->refit && !settings->computeParams)
        VekError("cannot use the REFIT option when COMPUTE_PARAMS is disabled");
      if (settings->refit && custom)
        VekError(
            "cannot use the REFIT option when a custom generating distribution is specified via "
            "the GEN_... options");
      break;
    }
    case kDoBootstrapT:
      if (!given) settings->doBootstrapT = false;
      break;
    case kThreads:
      if (!given) simulation->threads = 0;
      break;
    case kCalibrate:
      if (!given) settings->calibrate = 0;
      // This pointer has no key of its own and is cleared whether or not CALIBRATE was given.
      settings->calibrationShares = nullptr;
      break;
    case kPosterior:
      if (!given) settings->posterior = false;
      break;
    case kProfile:
      if (!given) settings->profile = false;
      break;
    case kOverdispersion:
      if (!given) settings->overdispersion = false;
      // POSTERIOR comes earlier in key order, so its default of false has been applied. Asking for
      // "beta-binomial" without mentioning POSTERIOR therefore ends here.
      if (settings->overdispersion && !settings->posterior)
        VekError("OVERDISPERSION: the beta-binomial counts are marginalised on the grid "
                 "posterior; give #posterior grid with it");
      break;
    default:
      // Like the reader's default branch, this catches a table row that pairs a foreign key with
      // this group.
      Bug("FinishSimulationKey(): key %d is not a simulation key", key);
  }
}

}  // namespace kelvora
