// Keys of the model and the fit: shape, intervals, tail drift, chance point, initial-guess
// settings and switches.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fit/guess.h"
#include "model/model.h"
#include "model/prior.h"
#include "prefs/batch_chars.h"
#include "prefs/keys.h"
#include "prefs/prefs.h"
#include "runtime/errors.h"
#include "runtime/keyword.h"
#include "runtime/numeric.h"

namespace kelvora {

namespace {

// The 16-bit fields cannot hold more than this; larger values are refused, not wrapped.
constexpr double kMax16 = 65535.0;

// Stores the model, guess and run settings that belong to the model keys. Readers convert a value,
// check its range where one applies and write it to the record; the finisher returns at once for a
// key that was read and otherwise writes the default. Shape names are matched as prefixes against
// this list in order, so an abbreviation that fits several names selects the earliest. MatchShape
// also serves the generating shape among the simulation keys.
const ShapeFunction kShapes[] = {VekCumulativeGaussian, VekGumbel, VekLogistic, VekWeibull,
                                 VekLinear};

// Case is ignored and text may be shorter than name but not longer. Empty text matches every name.
bool BeginsWith(const char* name, const char* text) {
  for (; *text != '\0'; text++, name++)
    if (*name == '\0' || Upper(*name) != Upper(*text)) return false;
  return true;
}

double ReadChecked(const char* value, uint32_t length, const char* key, double minimum,
                   double maximum, bool whole, bool finite, bool number) {
  return CheckValue(ReadScalar(value, length, key), key, minimum, maximum, whole, finite,
                    number);
}

}  // namespace

ShapeFunction MatchShape(const char* text, const char* option) {
  // Null is treated as empty text, which matches the first shape in the list.
  if (text == nullptr) text = "";
  for (ShapeFunction shape : kShapes)
    if (BeginsWith(FunctionName(shape), text)) return shape;
  char list[160] = "";
  size_t used = 0;
  for (ShapeFunction shape : kShapes) {
    const int n = std::snprintf(list + used, sizeof list - used, "\n\t%s", FunctionName(shape));
    // snprintf returns the length it wanted to write, so a value that reaches the remaining space
    // means the name was cut. Stopping there keeps used below the size of list, and the
    // subtraction cannot wrap.
    if (n < 0 || static_cast<size_t>(n) >= sizeof list - used) break;
    used += static_cast<size_t>(n);
  }
  VekError("Unknown %s \"%s\" - recognized values are:%s", option, text, list);
}

void ReadModelKey(PrefsState& s, int key, const char* value, uint32_t length) {
  Model* model = s.model;
  const char* name = KeyName(key);
  char word[kWordSize];
  switch (key) {
    case kShape:
      ReadWord(value, length, word);
      model->shape = MatchShape(word, name);
      break;
    case kNIntervals:
      model->nIntervals =
          static_cast<uint16_t>(ReadChecked(value, length, name, 1, kMax16, true, true, true));
      break;
    case kMaxTailDrift: {
      const double v = ReadScalar(value, length, name);
      // A NaN compares false here and so reaches the next test, where it disables the prior just
      // as a value of 1 or more does.
      if (v <= 0.0)
        VekError("%s cannot be <= 0.0: set to NaN or a value >= 1.0 to disable the prior", name);
      if (std::isnan(v) || v >= 1.0) {
        SetPrior(&model->tailDriftPrior, nullptr, 0, nullptr);
      } else {
        // An entry of 0.2 becomes a flat prior from 0 to 0.2.
        const double limits[2] = {0.0, v};
        SetPrior(&model->tailDriftPrior, FlatPrior, 2, limits);
      }
      break;
    }
    case kXAtChance:
      model->xAtChance = ReadChecked(value, length, name, -INF, INF, false, false, true);
      break;
    case kEstGamma:
      model->guess.estimateGamma = ReadChecked(value, length, name, 0, 1, false, true, true);
      break;
    case kEstLambda:
      model->guess.estimateLambda = ReadChecked(value, length, name, 0, 1, false, true, true);
      break;
    case kMeshResolution:
      // The range check comes before the conversion to 16 bits, so the cast cannot lose anything.
      model->guess.meshResolution =
          static_cast<uint16_t>(ReadChecked(value, length, name, 5, kMax16, true, true, true));
      break;
    case kMeshIterations:
      model->guess.meshIterations =
          static_cast<uint16_t>(ReadChecked(value, length, name, 3, kMax16, true, true, true));
      break;
    case kVerbose:
      s.settings->verbose = ReadBoolean(value, length, name);
      break;
    case kComputeParams:
      s.settings->computeParams = ReadBoolean(value, length, name);
      break;
    case kLambdaEqualsGamma:
      model->lambdaEqualsGamma = ReadBoolean(value, length, name);
      break;
    case kSlopeOpt:
      ReadWord(value, length, word);
      // MatchString counts the alternatives from 1, so 2 stands for "log x".
      model->logSlopes = MatchString(name, word, false, true, true, 2, "linear x", "log x") == 2;
      break;
    default:
      // Reached only if the key table pairs this reader with a key of another group.
      Bug("ReadModelKey(): key %d is not a model key", key);
  }
}

void FinishModelKey(PrefsState& s, int key) {
  // The model keys have no checks across options, so a value that was read needs nothing more.
  if (s.read[key]) return;
  Model* model = s.model;
  switch (key) {
    case kShape:
      model->shape = VekLogistic;
      break;
    case kNIntervals:
      // Two intervals also decide gamma: unless FIX_GAMMA is given, FinishParamKey fixes it at 1 /
      // 2.
      model->nIntervals = 2;
      break;
    case kMaxTailDrift:
      // No prior at all, the same state that an entry of NaN produces.
      SetPrior(&model->tailDriftPrior, nullptr, 0, nullptr);
      break;
    case kXAtChance:
      model->xAtChance = 0.0;
      break;
    case kEstGamma:
      // N_INTERVALS comes earlier in key order, so it is final here. Four intervals give a
      // starting guess of 0.25, while a single interval has no chance rate to derive and starts at
      // 0.01.
      model->guess.estimateGamma = model->nIntervals > 1 ? 1.0 / model->nIntervals : 0.01;
      break;
    case kEstLambda:
      model->guess.estimateLambda = 0.01;
      break;
    case kMeshResolution:
      model->guess.meshResolution = 11;
      break;
    case kMeshIterations:
      model->guess.meshIterations = 10;
      break;
    case kVerbose:
      s.settings->verbose = true;
      break;
    case kComputeParams:
      s.settings->computeParams = true;
      break;
    case kLambdaEqualsGamma:
      model->lambdaEqualsGamma = false;
      break;
    case kSlopeOpt:
      // Matches the alternative "linear x" of the reader.
      model->logSlopes = false;
      break;
    default:
      Bug("FinishModelKey(): key %d is not a model key", key);
  }
}

}  // namespace kelvora
