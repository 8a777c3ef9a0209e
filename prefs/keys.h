// The option keys of the preference text and the state of one key walk.
#pragma once

#include <cstdint>

#include "records/dataset.h"
#include "records/records.h"
#include "matrix/matrix.h"
#include "model/model.h"
#include "prefs/batch.h"

namespace kelvora {

// The keys in the order in which every pass examines them.
enum Key : int {
  kShape, kGenShape, kGenParams, kGenValues, kNIntervals, kMaxTailDrift, kXAtChance,
  kAlphaLimits, kAlphaPrior, kFixAlpha, kBetaLimits, kBetaPrior, kFixBeta,
  kGammaLimits, kGammaPrior, kFixGamma, kLambdaLimits, kLambdaPrior, kFixLambda,
  kShiftLimits, kShiftPrior, kFixShift, kSlopeLimits, kSlopePrior, kFixSlope,
  kEstGamma, kEstLambda, kMeshResolution, kMeshIterations, kRuns, kRandomSeed, kVerbose,
  kComputeParams, kComputeStats, kLambdaEqualsGamma, kAdaptiveMethod, kAdaptiveParams,
  kAdaptiveLimits, kSens, kSensCoverage, kSlopeOpt, kCuts, kPsiCuts, kConf, kRefit, kDataX, kDataY,
  kDataN, kDataRight, kDataWrong, kData, kMatrixFormat, kDoBootstrapT, kWriteFormat,
  kThreads, kCalibrate, kPosterior, kOverdispersion, kProfile, kKeyCount
};
static_assert(kKeyCount == 59);

// The three keys of parameter p (alpha, beta, gamma, lambda, shift, slope) follow each other.
constexpr int kParamKeys = kAlphaLimits;
constexpr int kParamGroups = 6;
constexpr int ParamLimitsKey(int p) { return kParamKeys + 3 * p; }
constexpr int ParamPriorKey(int p) { return kParamKeys + 3 * p + 1; }
constexpr int FixParamKey(int p) { return kParamKeys + 3 * p + 2; }

// The column keys of the data, in the order X, Y, N, RIGHT, WRONG.
constexpr int kDataColumns = 5;

// A word value is cut to this buffer (29 characters and the terminator).
constexpr uint32_t kWordSize = 30;

struct PrefsState {
  Batch* batch;
  Model* model;
  SimulationSpec* simulation;
  RunSettings* settings;
  bool* read;  // one flag per key: its value has been taken
  // Values held until the final pass hands them on.
  char* adaptiveMethod;
  double* adaptiveParams;
  uint32_t nAdaptiveParams;
  double* adaptiveLimits;
  double* columns[kDataColumns];
  uint32_t nColumns[kDataColumns];
  double* dataText;
  uint32_t nDataText;
};

const char* KeyName(int key);

// Copies a word value into `word` (kWordSize characters), cutting longer text.
void ReadWord(const char* value, uint32_t length, char* word);

// Reading one key's value, and its default and checks in the final pass, by group.
void ReadModelKey(PrefsState& s, int key, const char* value, uint32_t length);
void FinishModelKey(PrefsState& s, int key);
void ReadParamKey(PrefsState& s, int key, const char* value, uint32_t length);
void FinishParamKey(PrefsState& s, int key);
void ReadSimulationKey(PrefsState& s, int key, const char* value, uint32_t length);
void FinishSimulationKey(PrefsState& s, int key);
void ReadDataKey(PrefsState& s, int key, const char* value, uint32_t length);
void FinishDataKey(PrefsState& s, int key);
void ReadOutputKey(PrefsState& s, int key, const char* value, uint32_t length);
void FinishOutputKey(PrefsState& s, int key);

// True for WRITE_ followed by the name of a result matrix or bundle.
bool IsOutputKey(const char* name);

// The data set from the data argument or the data entries (the held lists are freed).
DataSet* BuildDataSet(PrefsState& s, matrix* dataMatrix);
// Every result matrix, shaped for the run and named from the WRITE_ keys.
void CreateResultMatrices(PrefsState& s, const DataSet* data);

}  // namespace kelvora
