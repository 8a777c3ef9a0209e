// The records that carry one job: what to simulate, and every result matrix with the
// switches that steer the run.
#pragma once

#include <cstdint>

#include "matrix/matrix.h"
#include "model/shape.h"

namespace kelvora {

struct SimulationSpec {
  ShapeFunction genShape;
  double genParams[4];
  bool genParamsGiven;
  int32_t randomSeed;
  uint32_t currentRun;
  uint32_t runs;
  double* genValues;   // owned; null when not given
  uint16_t nGenValues;
  uint16_t threads;    // refits run on this many threads; 0: one per core
};

// The result matrices kept for one measured quantity (columns: parameters, cuts or stats).
struct MatrixBundle {
  matrix* est;
  matrix* sim;
  matrix* cpe;
  matrix* deriv;
  matrix* lff;
  matrix* bc;
  matrix* acc;
  matrix* lims;
  matrix* quant;
  matrix* t1;
  matrix* t2;
  matrix* tlims;      // bootstrap-t limits from t1; null unless bootstrap-t is asked for
  matrix* clims;      // calibrated limits; null unless calibration is asked for
  matrix* clevels;    // the calibrated levels of clims; null likewise
  matrix* ccensored;  // runs whose inner share is censored, per column; null likewise
  matrix* post;       // the grid posterior's mean, median, mode and credible limits; null
                      // unless the grid posterior is asked for
  matrix* plims;      // profile-likelihood limits; null unless asked for
};

struct RunSettings {
  MatrixBundle params;
  MatrixBundle stats;
  MatrixBundle thresholds;
  MatrixBundle slopes;
  MatrixBundle psiThresholds;  // at the levels of psi (psiCuts), not of F
  MatrixBundle psiSlopes;      // dpsi/dx there
  matrix* ySim;
  matrix* rSim;
  matrix* residuals;  // n x 4: each block's x, trials, psi and deviance residual (the data's)
  matrix* ldot;
  matrix* randomSeedOut;
  matrix* fisher;
  matrix* cov;
  matrix* sensParams;
  matrix* inRegion;
  matrix* failedRefits;  // 1 x 1 after the simulations: how many refits failed
  // 1 x 1 after the simulations: how many refits that did not fail stopped short of the
  // maximum (the polish's stopping rule not met); the count itself in `unconverged`
  matrix* unconvergedRefits;
  uint32_t unconverged;
  matrix* converged;     // 1 x 1 after the fit: 1 when the fit reached the maximum, else 0
  // 1 x 4 after the fit: -1 for a parameter whose estimate is on the lower bound of its prior
  // (or of the steepness guard), 1 on the upper, 0 on neither (engine/bounds.h)
  matrix* atBound;
  matrix* exportData;
  uint32_t exportRun;
  matrix* adaptiveOutput;  // the adaptive procedures' results: always empty in this release
  matrix* adaptiveTarget;
  double* cuts;   // owned: levels of F
  uint32_t nCuts;
  double* psiCuts;  // owned: levels of psi, guess and lapse rates included
  uint32_t nPsiCuts;
  double* conf;   // owned
  uint32_t nConf;
  bool computeParams;
  bool computeStats;
  bool refit;
  double sensCoverage;
  uint16_t nSens;
  bool verbose;
  char writeFormat[13];
  uint32_t calibrate;          // inner runs of the double bootstrap; 0: none
  double* calibrationShares;   // owned: runs x (4 + 2 nCuts + 2 nPsiCuts) shares u_r, then
                               // as many censored flags (CensoredFlags), or null
  bool posterior;              // the grid posterior of the fit (#posterior grid)
  matrix* postGrid;            // its grid, marginals, band of psi and evaluations
  matrix* postMarginals;
  matrix* postBand;
  matrix* postEvaluations;
  bool overdispersion;         // beta-binomial counts on the grid (#overdispersion)
  bool profile;                // profile-likelihood limits (#profile)
  matrix* postDispersion;      // the dispersion's posterior summary and its test against 0
  matrix* postDispersionTest;
  bool doBootstrapT;           // bootstrap-t terms for every simulation
  uint32_t dataFormat;         // layout of the user's data and of exported ones (ConstructDataSet)
};

// Gives storage to the members that the simulation and the limits fill.
void AllocateMatrixBundle(MatrixBundle* bundle, bool full);

// The thresholds and slopes of one set of levels: of F (the cuts) or of psi (the psi cuts).
struct CutBundles {
  const double* levels;
  uint32_t n;
  bool onPsi;
  MatrixBundle* thresholds;
  MatrixBundle* slopes;
};

// The job's two sets, the cuts on F first.
struct CutSets {
  CutBundles sets[2];
  const CutBundles* begin() const { return sets; }
  const CutBundles* end() const { return sets + 2; }
};
CutSets CutSetsOf(RunSettings* settings);

// The threshold and slope at level i of the set (ThresholdAndSlope or PsiThresholdAndSlope).
void CutThresholdAndSlope(const CutBundles& set, uint32_t i, ShapeFunction shape, const double* p,
                          double* threshold, double* slope, int16_t code, bool logSlopes);

}  // namespace kelvora
