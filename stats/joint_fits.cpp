// The fits of a joint model: of the data, and of the bootstrap's simulated data sets.
#include "stats/joint_fits.h"

#include <cmath>
#include <cstring>

#include "fit/fitdriver.h"
#include "fit/joint_fit.h"
#include "fit/objective.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "stats/montecarlo.h"

namespace kelvora {

namespace {

// Solves the n x n system A x = b in place (Gaussian elimination with partial pivoting);
// false when A is singular.
bool SolveSmall(size_t n, std::vector<double>& A, std::vector<double>& b) {
  // Forward elimination: each pass clears the column below its diagonal, so A ends upper
  // triangular. Both A and b are overwritten, and after a false return they hold a half-reduced
  // system that must not be read.
  for (size_t col = 0; col < n; col++) {
    size_t pivot = col;
    for (size_t r = col + 1; r < n; r++)
      if (std::fabs(A[r * n + col]) > std::fabs(A[pivot * n + col])) pivot = r;
    // The pivot is the largest entry left in the column, so a zero here means that nothing remains
    // to divide by.
    if (A[pivot * n + col] == 0) return false;
    if (pivot != col) {
      for (size_t k = 0; k < n; k++) std::swap(A[col * n + k], A[pivot * n + k]);
      std::swap(b[col], b[pivot]);
    }
    for (size_t r = col + 1; r < n; r++) {
      const double f = A[r * n + col] / A[col * n + col];
      if (f == 0) continue;
      for (size_t k = col; k < n; k++) A[r * n + k] -= f * A[col * n + k];
      b[r] -= f * b[col];
    }
  }
  // Back substitution from the last row up: b[k] for k > col already holds a solved unknown, so b
  // turns into the solution in place.
  for (size_t col = n; col-- > 0;) {
    double v = b[col];
    for (size_t k = col + 1; k < n; k++) v -= A[col * n + k] * b[k];
    b[col] = v / A[col * n + col];
  }
  return true;
}

// Uses ln n! = lgamma(n + 1), which avoids overflowing factorials. With n = 4 and k = 2 it gives
// ln 24 - ln 2 - ln 2 = ln 6. lgamma_r writes the sign to a local, not to a global as lgamma does.
double LogChoose(double n, double k) {
  int sign;
  return lgamma_r(n + 1, &sign) - lgamma_r(k + 1, &sign) - lgamma_r(n - k + 1, &sign);
}

// The fit of all conditions' blocks together, with the first condition's model.
void FitPooled(const JointSetup& setup, const ConditionData& data, double* p) {
  uint32_t total = 0;
  for (const DataSet* d : data) total += d->nPoints;
  DataSet pooled{};
  AllocateDataSet(&pooled, static_cast<uint16_t>(total));
  uint16_t i = 0;
  for (const DataSet* d : data)
    for (uint16_t b = 0; b < d->nPoints; b++, i++) {
      pooled.x[i] = d->x[b];
      pooled.nRight[i] = d->nRight[b];
      pooled.nWrong[i] = d->nWrong[b];
    }
  // The fit takes a pointer to a mutable model, so it gets a copy and the const setup stays as it
  // is. The fit's return code is not read here; callers judge the result by whether p is finite.
  Model model = setup.models[0];
  FitPsychometricFunction(&pooled, &model, p, {});
  DisposeDataSet(&pooled);
}

uint16_t DistinctLevels(const DataSet* data) {
  uint16_t distinct = 0;
  for (uint16_t i = 0; i < data->nPoints; i++) {
    bool seen = false;
    // A level counts only at its first occurrence, compared exactly: x = 1, 1, 2 gives 2.
    for (uint16_t j = 0; j < i && !seen; j++) seen = data->x[j] == data->x[i];
    distinct += !seen;
  }
  return distinct;
}

bool AllFinite(const double* p, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (!std::isfinite(p[i])) return false;
  return true;
}

int16_t Failed(const ParameterMap& map, double* theta) {
  for (uint16_t j = 0; j < map.nTheta; j++) theta[j] = NaN;
  return -1;
}

}  // namespace

void CompleteJointSetup(JointSetup& setup) {
  // The map and the models must be filled in before this call. The copy comes first because the
  // shared priors are adjusted in jointModels only, while `models` keeps what the conditions' own
  // fits use.
  setup.jointModels = setup.models;
  CountSharedPriorsOnce(setup.map, setup.jointModels);
  setup.separable = true;
  const ParameterMap& map = setup.map;
  for (uint16_t j = 0; j < map.nTheta; j++) {
    int moved = 0;
    for (uint16_t c = 0; c < map.conditions; c++)
      for (int k = 0; k < 4; k++) moved += map.Weight(c, k, j) != 0;
    // A threshold coefficient shared by two conditions counts 2 and rules out separate fits; so
    // does a coefficient that moves nothing, with a count of 0.
    if (moved != 1) setup.separable = false;
  }
}

JointContext MakeJointContext(const JointSetup& setup, const ConditionData& data) {
  JointContext context;
  // The context points into the setup and at the caller's data sets, so these must outlive it and
  // jointModels must not be resized meanwhile.
  context.map = &setup.map;
  for (uint16_t c = 0; c < setup.map.conditions; c++)
    context.conditions.push_back(FitContext{data[c], &setup.jointModels[c], false});
  return context;
}

void ThetaFromParams(const ParameterMap& map, const double* params, double* theta) {
  // Each theta belongs to one of the four parameters, so the least squares splits into a small
  // system per parameter.
  for (int k = 0; k < 4; k++) {
    std::vector<uint16_t> moved;
    for (uint16_t j = 0; j < map.nTheta; j++)
      if (map.ParameterOf(j) == k) moved.push_back(j);
    const size_t m = moved.size();
    if (m == 0) continue;
    // Normal equations W'W t = W'(p - offset) over the conditions with a value.
    std::vector<double> A(m * m, 0.0), b(m, 0.0);
    // One coefficient of weight 1 shared by two conditions, with offsets 0 and targets 2 and 4,
    // gives A = 2 and b = 6, hence their mean, 3.
    for (uint16_t c = 0; c < map.conditions; c++) {
      const double target = params[c * 4 + k];
      if (std::isnan(target)) continue;
      const double y = target - map.Offset(c, k);
      for (size_t a = 0; a < m; a++) {
        const double wa = map.Weight(c, k, moved[a]);
        if (wa == 0) continue;
        b[a] += wa * y;
        for (size_t e = 0; e < m; e++) A[a * m + e] += wa * map.Weight(c, k, moved[e]);
      }
    }
    const bool solved = SolveSmall(m, A, b);
    // When the NaN targets leave too few equations, the system is singular and its thetas become
    // NaN, which callers detect as an unusable start.
    for (size_t a = 0; a < m; a++) theta[moved[a]] = solved ? b[a] : NaN;
  }
}

int16_t FitJointFrom(const JointSetup& setup, const ConditionData& data, const double* start,
                     double* theta, bool* converged) {
  JointContext context = MakeJointContext(setup, data);
  std::vector<double> sizes(setup.map.nTheta);
  JointSimplexSizes(context, start, sizes.data());
  return FitJoint(context, start, sizes.data(), theta, true, converged);
}

int16_t FitJointData(const JointSetup& setup, const ConditionData& data, double* theta,
                     bool* converged) {
  const ParameterMap& map = setup.map;
  // NaN marks a condition without a fit until the pooled fit replaces it.
  std::vector<double> params(map.conditions * 4u, NaN);
  bool anyFailed = false, allConverged = true;
  for (uint16_t c = 0; c < map.conditions; c++) {
    // A condition of one stimulus value has no fit of its own (its start guess needs two);
    // where it shares parameters with others, it starts from the fit of them all.
    if (!setup.separable && DistinctLevels(data[c]) < 2) {
      anyFailed = true;
      continue;
    }
    Model model = setup.models[c];
    bool reached = false;
    if (FitPsychometricFunction(data[c], &model, &params[c * 4u], {.converged = &reached}) != 0)
      anyFailed = true;
    allConverged = allConverged && reached;
  }
  // For a joint search this is a provisional false, which stands if the function fails before the
  // search begins.
  if (converged != nullptr) *converged = setup.separable && !anyFailed && allConverged;
  if (setup.separable) {
    if (anyFailed) return Failed(map, theta);
    ThetaFromParams(map, params.data(), theta);
    return 0;
  }
  if (anyFailed) {
    double pooled[4];
    FitPooled(setup, data, pooled);
    if (!AllFinite(pooled, 4)) return Failed(map, theta);
    // Conditions with finite fits of their own keep them; the pooled values only fill the gaps.
    for (uint16_t c = 0; c < map.conditions; c++)
      if (!AllFinite(&params[c * 4u], 4)) std::memcpy(&params[c * 4u], pooled, sizeof pooled);
  }
  std::vector<double> start(map.nTheta);
  JointContext context = MakeJointContext(setup, data);
  // Captures `start` by reference, so a second call tests the replaced start. The finiteness check
  // comes first and keeps NaN out of the posterior.
  auto allowed = [&] {
    return AllFinite(start.data(), start.size()) &&
           std::isfinite(JointNegLogPosterior(context, start.data()));
  };
  ThetaFromParams(map, params.data(), start.data());
  // Shared parameters averaged from the conditions' own fits can be what one condition's data
  // forbid (a step at the average threshold where its blocks are not at 0 or 1): then every
  // condition starts from the fit of all blocks together, which each condition's data allow.
  if (!allowed() && !anyFailed) {
    double pooled[4];
    FitPooled(setup, data, pooled);
    for (uint16_t c = 0; c < map.conditions; c++) std::memcpy(&params[c * 4u], pooled, sizeof pooled);
    if (AllFinite(pooled, 4)) ThetaFromParams(map, params.data(), start.data());
  }
  if (!allowed())
    VekError("the joint fit found no start: the conditions' own fits give parameters that "
             "the joint model cannot take in every condition");
  return FitJointFrom(setup, data, start.data(), theta, converged);
}

JointRefitPlan PlanJointRefits(const JointSetup& setup, const ConditionData& data,
                               const double* theta) {
  // An empty plan makes RestartAt create the single contexts, still without data; the data must be
  // set before the first steps are computed from them.
  JointRefitPlan plan = RestartAt(setup, JointRefitPlan{}, theta);
  if (setup.separable) {
    for (uint16_t c = 0; c < setup.map.conditions; c++) {
      FitContext& context = plan.single[c];
      context.data = data[c];
      PsychSetSimplexSizes(context, &plan.singleStart[c * 4u]);
    }
    return plan;
  }
  plan.sizes.resize(setup.map.nTheta);
  JointContext context = MakeJointContext(setup, data);
  JointSimplexSizes(context, plan.start.data(), plan.sizes.data());
  return plan;
}

JointRefitPlan RestartAt(const JointSetup& setup, const JointRefitPlan& plan,
                         const double* theta) {
  const ParameterMap& map = setup.map;
  JointRefitPlan out = plan;
  std::vector<double> params(map.conditions * 4u);
  for (uint16_t c = 0; c < map.conditions; c++) {
    double* p = &params[c * 4u];
    map.Apply(theta, c, p);
    Model model = setup.models[c];
    // The nudge acts on the conditions' parameters, not on theta, so theta has to be solved again
    // from them below.
    NudgeStartFromZero(&model, p);
  }
  if (setup.separable) {
    out.singleStart = params;
    for (uint16_t c = 0; c < map.conditions; c++) {
      const Model& model = setup.models[c];
      // Contexts are created only where the plan has none, so a restart keeps the existing ones.
      // They hold the address of setup.models[c], so the setup must outlive the plan.
      if (out.single.size() <= c)
        out.single.push_back(FitContext{nullptr, &model, model.shiftSlopeForm});
      if (model.shiftSlopeForm)
        TranslateAB(model.shape, &out.singleStart[c * 4u], 1, model.logSlopes);
    }
    return out;
  }
  out.start.resize(map.nTheta);
  ThetaFromParams(map, params.data(), out.start.data());
  return out;
}

int16_t RefitJoint(const JointSetup& setup, const JointRefitPlan& plan, const ConditionData& data,
                   double* theta, bool* converged) {
  const ParameterMap& map = setup.map;
  if (!setup.separable) {
    JointContext context = MakeJointContext(setup, data);
    return FitJoint(context, plan.start.data(), plan.sizes.data(), theta, false, converged);
  }
  if (converged != nullptr) *converged = true;
  std::vector<double> params(map.conditions * 4u);
  for (uint16_t c = 0; c < map.conditions; c++) {
    // A copy per refit: the plan stays unchanged while the simulated data replace the data it was
    // made with.
    FitContext context = plan.single[c];
    context.data = data[c];
    const Model& model = setup.models[c];
    bool free[4];
    for (int k = 0; k < 4; k++) free[k] = model.params[k].free;
    double* p = &params[c * 4u];
    bool reached = false;
    if (FitCore(context, &plan.singleStart[c * 4u], p, free, false, &reached) != 0)
      return Failed(map, theta);
    if (converged != nullptr) *converged = *converged && reached;
    // Back to the map's form before ThetaFromParams, whose weights and offsets apply to that form.
    if (model.shiftSlopeForm) TranslateAB(model.shape, p, 0, model.logSlopes);
  }
  ThetaFromParams(map, params.data(), theta);
  return 0;
}

double JointLogLikelihood(const JointSetup& setup, const ConditionData& data, const double* theta) {
  const ParameterMap& map = setup.map;
  double sum = 0;
  for (uint16_t c = 0; c < map.conditions; c++) {
    double p[4];
    map.Apply(theta, c, p);
    // With lambdaEqualsGamma the lapse rate p[3] serves as the guess rate too, and p[2] is not
    // read.
    const double g = setup.models[c].lambdaEqualsGamma ? p[3] : p[2];
    const ShapeFunction shape = setup.models[c].shape;
    const DataSet* d = data[c];
    for (uint16_t i = 0; i < d->nPoints; i++) {
      const double r = d->nRight[i], w = d->nWrong[i];
      // With a guess rate of 0.5, a lapse rate of 0.02 and a shape value of 0.5, psi = 0.5 + 0.48
      // * 0.5 = 0.74.
      const double psi = g + (1 - g - p[3]) * shape(0, d->x[i], p[0], p[1], solve, F);
      sum += LogChoose(r + w, r) + xlogy_vek(r, psi) + xlogy_vek(w, 1 - psi);
    }
  }
  return sum;
}

double SaturatedLogLikelihood(const ConditionData& data) {
  double sum = 0;
  for (const DataSet* d : data)
    for (uint16_t i = 0; i < d->nPoints; i++) {
      const double r = d->nRight[i], w = d->nWrong[i], n = r + w;
      // An empty block is skipped to avoid 0 / 0. For 3 right and 1 wrong the term is ln 4 + 3 ln
      // 0.75 + ln 0.25, about -0.86. The binomial coefficients match those in JointLogLikelihood,
      // so they cancel in a difference of the two.
      if (n > 0) sum += LogChoose(n, r) + xlogy_vek(r, r / n) + xlogy_vek(w, w / n);
    }
  return sum;
}

}  // namespace kelvora
