// The Fisher-information terms a job prepares before it simulates: the information and the
// covariance at the generating parameters, the derivatives of every measured quantity and their
// least-favourable directions, and run 0 of the bootstrap-t.
#include "fit/objective.h"
#include "records/records.h"
#include "runtime/errors.h"
#include "stats/limits.h"

namespace kelvora {

// Fisher information and covariance at the generating parameters; the derivatives of every
// measured quantity and its least-favourable direction cov * deriv, scaled to unit length.
void PrepareFisherTerms(DataSet* data, Model* model, SimulationSpec* simulation,
                        RunSettings* settings) {
  m_allocate(settings->fisher);
  ExpectedFisher(settings->fisher, simulation->genShape, simulation->genParams, data, model);
  const double rcond = m_invert(settings->cov, settings->fisher);
  if (rcond < kNearSingular)
    VekWarning("the Fisher information at the generating parameters is %s (reciprocal "
               "condition %.3g): covariance, least-favourable directions, BCa accelerations and "
               "bootstrap-t terms are NaN (an estimate on a bound of its prior, or too few levels)",
               rcond == 0.0 ? "singular" : "nearly singular", rcond);
  m_allocate(settings->ldot);

  ParameterDerivs(settings->params.deriv, model);
  if (model->lambdaEqualsGamma)  // gamma's direction is lambda's
    m_mult(settings->params.lff, settings->cov, settings->params.deriv);
  else
    m_copy(settings->params.lff, settings->cov);
  for (const CutBundles& set : CutSetsOf(settings)) {
    if (set.n > 0) {
      Derivs(set.thresholds->deriv, set.slopes->deriv, model, simulation->genShape,
             simulation->genParams, set);
      m_mult(set.thresholds->lff, settings->cov, set.thresholds->deriv);
      m_mult(set.slopes->lff, settings->cov, set.slopes->deriv);
    }
    m_normalize(set.thresholds->lff, 1);
    m_normalize(set.slopes->lff, 1);
  }
  m_normalize(settings->params.lff, 1);

  // Without a fit the generating parameters stand in for the estimate from the data; in
  // every case they equal what `est` of the parameters holds.
  if (settings->doBootstrapT) BootstrapT(model, simulation->genParams, data, settings, 0);
}

}  // namespace kelvora
