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
};

extern thread_local constinit bool gLambdaEqualsGamma;
extern thread_local constinit bool gLogSlopes;
extern thread_local constinit bool gCutPsi;

void InitParam(Model* model, int16_t index, const char* name);
void FixParam(Model* model, int16_t index, double value);
void FreeParam(Model* model, int16_t index);
uint16_t CountFreeParams(const Model* model);
void CheckModel(Model* model, bool checkStart);
bool CheckParams(ShapeFunction shape, const double* p, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
double MakeLegal(ShapeFunction shape, int16_t wrt, double value);
void MakeLimitsLegal(double* range, const Prior* prior, double lo, double hi);
void TranslateAB(ShapeFunction shape, double* p, int direction);
double DiffPsi(ShapeFunction shape, const double* p, double x, double* psiOut, int16_t wrt);
double* ExpectedValues(double* out, uint16_t n, const double* xs, ShapeFunction shape,
                       const double* p, const char* context);
void ThresholdAndSlope(ShapeFunction shape, const double* p, double y, double* threshold,
                       double* slope, int16_t code);
void ReportModel(const Model* model);

}  // namespace kelvora
