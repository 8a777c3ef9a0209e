// The joint model's parameter map and objective.
#include "fit/joint_model.h"

#include "fit/objective.h"
#include "runtime/numeric.h"

namespace kelvora {

// A new map has all offsets and weights 0, which fixes every parameter at 0 until the caller fills
// them in.
ParameterMap::ParameterMap(uint16_t conditions, uint16_t nTheta)
    : conditions(conditions),
      nTheta(nTheta),
      offset(conditions * 4u, 0.0),
      weight(conditions * 4u * nTheta, 0.0) {}

void ParameterMap::Apply(const double* theta, uint16_t c, double* p) const {
  for (int k = 0; k < 4; k++) {
    double v = Offset(c, k);
    for (uint16_t j = 0; j < nTheta; j++) {
      // Skipping zero weights keeps a non-finite theta[j] out of parameters it does not move.
      // Offset 1, weight 0.5 and theta 4 give 3.
      const double w = Weight(c, k, j);
      if (w != 0) v += w * theta[j];
    }
    p[k] = v;
  }
}

int ParameterMap::ParameterOf(uint16_t j) const {
  for (uint16_t c = 0; c < conditions; c++)
    for (int k = 0; k < 4; k++)
      if (Weight(c, k, j) != 0) return k;
  // A column of zero weights; JointSearchRange leaves such a coefficient's range open.
  return -1;
}

bool ParameterMap::SameInEveryCondition(int k) const {
  for (uint16_t c = 1; c < conditions; c++) {
    // Compared exactly with condition 0, so offsets differing by rounding count as different. A
    // single condition yields true.
    if (Offset(c, k) != Offset(0, k)) return false;
    for (uint16_t j = 0; j < nTheta; j++)
      if (Weight(c, k, j) != Weight(0, k, j)) return false;
  }
  return true;
}

double JointNegLogPosterior(JointContext& context, const double* theta) {
  // Counted before the sum, so points that end as INF count too.
  context.evaluations++;
  const ParameterMap& map = *context.map;
  double cost = 0;
  for (uint16_t c = 0; c < map.conditions; c++) {
    double p[4];
    map.Apply(theta, c, p);
    cost += NegLogPosterior(context.conditions[c], p);
    // One forbidden condition settles the result, so the remaining ones are not evaluated.
    if (cost == INF) return INF;
  }
  return cost;
}

double JointSearchObjective(const double* theta, void* jointContext) {
  return JointNegLogPosterior(*static_cast<JointContext*>(jointContext), theta);
}

void CountSharedPriorsOnce(const ParameterMap& map, std::vector<Model>& models) {
  bool same[4];
  for (int k = 0; k < 4; k++) same[k] = map.SameInEveryCondition(k);
  // The slope prior on dpsi/dx depends on the asymptotes as well.
  const bool sameCurve = same[0] && same[1];
  const bool cutPsi = !models.empty() && models[0].cutPsi;
  // Without cutPsi, sharing alpha and beta is enough for the slope prior to count once.
  const bool sameSlope = sameCurve && (!cutPsi || (same[2] && same[3]));
  // Models must be in the map's condition order, as the first one keeps all its priors.
  for (size_t c = 1; c < models.size(); c++) {
    Model& model = models[c];
    for (int k = 0; k < 4; k++)
      if (same[k]) model.params[k].prior.fn = nullptr;
    if (sameCurve) model.tailDriftPrior.fn = nullptr;
    if (sameCurve) model.shiftPrior.fn = nullptr;
    if (sameSlope) model.slopePrior.fn = nullptr;
  }
}

}  // namespace kelvora
