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
  matrix* ySim;
  matrix* rSim;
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
  matrix* exportData;
  uint32_t exportRun;
  matrix* adaptiveOutput;  // the adaptive procedures' results: always empty in this release
  matrix* adaptiveTarget;
  double* cuts;   // owned
  uint32_t nCuts;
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
  double* calibrationShares;   // owned: runs x (4 + 2 nCuts) shares u_r, then as many
                               // censored flags (CensoredFlags), or null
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

}  // namespace kelvora
