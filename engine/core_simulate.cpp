// Step into the parametric bootstrap: progress texts, storage for the simulated results, the
// Fisher-information terms that the BCa limits and the bootstrap-t need, and the timed run.
#include <chrono>

#include "engine/core_internal.h"
#include "model/shape.h"
#include "runtime/console.h"
#include "stats/limits.h"
#include "stats/montecarlo.h"
#include "fit/objective.h"

namespace kelvora::core_detail {

namespace {

void PrintStats(const char* heading, matrix* est) {
  mexPrintf("%s:\n    D = %lg,  r_pd = %lg, r_kd = %lg\n", heading, *FirstRowElement(est, 0),
            *FirstRowElement(est, 1), *FirstRowElement(est, 2));
}

void AnnounceSimulations(const SimulationSpec* simulation, const RunSettings* settings,
                         const RunFlags& flags) {
  const int runs = static_cast<int>(simulation->runs);
  if (flags.genMode == 0) {
    mexPrintf("running %d simulations using fitted parameters\n", runs);
  } else if (flags.genMode == 1) {
    const double* p = simulation->genParams;
    mexPrintf("running %d simulations using %s(x; {%lg, %lg, %lg, %lg})\n", runs,
              FunctionName(simulation->genShape), p[0], p[1], p[2], p[3]);
  } else {
    mexPrintf("running %d simulations using user-supplied generating values\n", runs);
  }
  if (settings->stats.est->data != nullptr) {
    PrintStats("Stats for generating distribution", settings->stats.est);
    if (!settings->refit)
      mexPrintf("NB: simulated stats will use generating distribution (psi_gen) rather\n"
                "than re-fitted parameters (theta*). Degrees of freedom of the process\n"
                "used to obtain psi_gen are therefore not taken into account.\n");
  }
  mexPrintf("random seed: %d", static_cast<int>(simulation->randomSeed));
  FlushPrintBuffer(false);
}

// Fisher information and covariance at the generating parameters; the derivatives of every
// measured quantity and its least-favourable direction cov * deriv, scaled to unit length.
void PrepareFisherTerms(DataSet* data, Model* model, SimulationSpec* simulation,
                        RunSettings* settings) {
  m_allocate(settings->fisher);
  ExpectedFisher(settings->fisher, simulation->genShape, simulation->genParams, data, model);
  m_inverse(settings->cov, settings->fisher);
  m_allocate(settings->ldot);

  m_identity(settings->params.deriv, 4);
  m_copy(settings->params.lff, settings->cov);
  if (settings->nCuts > 0) {
    Derivs(settings->thresholds.deriv, settings->slopes.deriv, model, simulation->genShape,
           simulation->genParams, static_cast<uint16_t>(settings->nCuts), settings->cuts);
    m_mult(settings->thresholds.lff, settings->cov, settings->thresholds.deriv);
    m_mult(settings->slopes.lff, settings->cov, settings->slopes.deriv);
  }
  m_normalize(settings->params.lff, 1);
  m_normalize(settings->thresholds.lff, 1);
  m_normalize(settings->slopes.lff, 1);

  // Without a fit the generating parameters stand in for the estimate from the data; in
  // every case they equal what `est` of the parameters holds.
  if (gDoBootstrapT) BootstrapT(model, simulation->genParams, data, settings, 0);
}

}  // namespace

void Simulate(DataSet* data, Model* model, SimulationSpec* simulation, RunSettings* settings,
              const RunFlags& flags) {
  if (settings->verbose) AnnounceSimulations(simulation, settings, flags);

  // The simulated responses are runs x blocks: kept only when the user asked for them.
  if (HasOutputName(settings->ySim)) m_allocate(settings->ySim);
  if (HasOutputName(settings->rSim)) m_allocate(settings->rSim);
  if (settings->computeStats) m_allocate(settings->stats.sim);

  if (settings->computeParams) {
    AllocateMatrixBundle(&settings->params, flags.doFisher);
    if (settings->nCuts > 0) {
      AllocateMatrixBundle(&settings->thresholds, flags.doFisher);
      AllocateMatrixBundle(&settings->slopes, flags.doFisher);
    }
    if (flags.doFisher) PrepareFisherTerms(data, model, simulation, settings);
  }

  // Elapsed time, not processor time: the refits may run on several threads.
  const auto start = std::chrono::steady_clock::now();
  MonteCarlo(data, model, simulation, settings);
  if (settings->verbose)
    mexPrintf("%.2lg seconds.\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace kelvora::core_detail
