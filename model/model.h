// The psychometric model psi(x) = gamma + (1 - gamma - lambda) F(x; alpha, beta).
#pragma once

#include <cstdint>

#include "model/prior.h"
#include "model/shape.h"

namespace kelvora {

struct ModelParam {
  char name[10];
  bool free;
  Prior prior;
  double value;   // start value of a free parameter, or the value of a fixed one
  double fitted;  // after the last fit; NaN if it failed
};

// How the start values of a fit are guessed.
struct GuessSettings {
  double estimateGamma;     // gamma and lambda while the grid is searched
  double estimateLambda;
  uint16_t meshResolution;  // points per parameter of the grid
  uint16_t meshIterations;  // its zooms
};

struct Model {
  ModelParam params[4];  // alpha, beta, gamma, lambda
  ShapeFunction shape;
  uint16_t nIntervals;
  Prior tailDriftPrior;
  Prior shiftPrior;
  Prior slopePrior;
  double xAtChance;
  bool shiftSlopeForm;
  double fixShift;
  double fixSlope;
  bool lambdaEqualsGamma;  // gamma is tied to lambda: psi = lambda + (1 - 2 lambda) F
  bool logSlopes;          // slopes per log10 x rather than per x
  bool cutPsi;             // the slope prior is on dPsi/dx rather than dF/dx
  GuessSettings guess;
};

void InitParam(Model* model, int16_t index, const char* name);
void FixParam(Model* model, int16_t index, double value);
void FreeParam(Model* model, int16_t index);
// Checks the shape, the tail-drift prior and the fixed values (the start values too with
// checkStart); errorContext goes before the messages of the errors it raises.
void CheckModel(Model* model, bool checkStart, const char* errorContext);
bool CheckParams(ShapeFunction shape, const double* p, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
double MakeLegal(ShapeFunction shape, int16_t wrt, double value);
void MakeLimitsLegal(double* range, const Prior* prior, double lo, double hi);
// Between (alpha, beta) and the threshold and slope at F = 0.5 (direction 1: to them, 0:
// back), slopes per log10 x with logSlopes.
void TranslateAB(ShapeFunction shape, double* p, int direction, bool logSlopes);
double DiffPsi(ShapeFunction shape, const double* p, double x, double* psiOut, int16_t wrt);
double* ExpectedValues(double* out, uint16_t n, const double* xs, ShapeFunction shape,
                       const double* p, const char* context);
// The threshold and slope at F = y (code VALUE), or their derivatives with respect to the
// parameters of `code`; slopes per log10 x with logSlopes.
void ThresholdAndSlope(ShapeFunction shape, const double* p, double y, double* threshold,
                       double* slope, int16_t code, bool logSlopes);
// The level of F at which psi = gamma + (1 - gamma - lambda) F reaches `level`; NaN where psi
// never does (the level at or below gamma, or at or above 1 - lambda).
double PsiLevelOnF(const double* p, double level);
// The threshold and slope at psi = level (code VALUE: the x at which psi reaches the level and
// dpsi/dx there), or their first derivatives with respect to parameter `code` (ALPHA to
// LAMBDA: the guess and lapse rates move them too); NaN in both where psi never reaches the
// level. Slopes per log10 x with logSlopes.
void PsiThresholdAndSlope(ShapeFunction shape, const double* p, double level, double* threshold,
                          double* slope, int16_t code, bool logSlopes);
void ReportModel(const Model* model);

}  // namespace kelvora
