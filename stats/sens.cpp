// Sensitivity analysis: parameter sets on the boundary of the likelihood-based region that
// holds a chosen share of the simulated parameter sets, spread around the generating point.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "fit/objective.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/parallel.h"
#include "runtime/registry.h"
#include "runtime/worker.h"
#include "stats/elements.h"
#include "stats/limits.h"
#include "stats/sens.h"

namespace kelvora {

using namespace stats_detail;

namespace {

constexpr double kPi = 3.14159265358979323846;

bool HasResponses(const DataSet* data) {
  bool anyX = false, anyRight = false;
  for (uint16_t i = 0; i < data->nPoints; i++) {
    if (!std::isnan(data->x[i])) anyX = true;
    if (data->nRight[i] > 0) anyRight = true;
  }
  return anyX && anyRight;
}

// Without responses the objective needs data: 1000 trials per block that follow the
// generating distribution, at the data's stimulus values or, without any, at the thresholds
// of F = 0.1, 0.2, ..., 0.9.
void ArtificialData(const DataSet* data, const SimulationSpec* simulation, DataSet* out) {
  bool anyX = false;
  for (uint16_t i = 0; i < data->nPoints; i++)
    if (!std::isnan(data->x[i])) anyX = true;
  const ShapeFunction shape = simulation->genShape;
  const double* g = simulation->genParams;
  if (anyX) {
    DuplicateDataSet(out, data);
  } else {
    AllocateDataSet(out, 9);
    for (uint16_t i = 0; i < 9; i++) out->x[i] = shape((i + 1) / 10.0, 0.0, g[0], g[1], solve, X);
  }
  CheckParams(shape, g, "error in %s", "generating params for fake data (internal error)");
  for (uint16_t i = 0; i < out->nPoints; i++) {
    const double psi = g[2] + (1.0 - g[2] - g[3]) * shape(0.0, out->x[i], g[0], g[1], solve, F);
    out->nRight[i] = std::floor(1000.0 * psi + 0.5);
    out->nWrong[i] = 1000.0 - out->nRight[i];
  }
}

double WrapDegrees(double a) {
  while (a > 180.0) a -= 360.0;
  while (a < -180.0) a += 360.0;
  return a;
}

// Calls task(context, k) for k = 0 .. count-1 on `threads` helper threads (0: one per core),
// each thread with a copy of the context of its own.
void ForEachWithContext(unsigned threads, unsigned long count, const FitContext& context,
                        const std::function<void(FitContext&, unsigned long)>& task) {
  threads = ThreadsFor(threads, count);
  std::vector<FitContext> contexts(threads, context);
  if (threads <= 1) {
    for (unsigned long k = 0; k < count; k++) task(contexts[0], k);
    return;
  }
  RaiseParallelOutcome(RunInParallel(
      threads, count, [](unsigned) {},
      [&](unsigned long k, unsigned w) { task(contexts[w], k); }, [](unsigned) {}));
}

// The boundary point on the ray p(f) = (1 - f) g + f p0 through simulation p0: expand until
// the objective reaches E, then bisect to within tol of it.
void SearchRay(FitContext& context, const double* g, const double* p0, double E, double tol,
               double* p) {
  const ShapeFunction shape = context.model->shape;
  auto along = [&](double f) {
    for (int i = 0; i < 4; i++) p[i] = (1.0 - f) * g[i] + f * p0[i];
  };
  double f = 1.0, growth = 1.0;
  for (int i = 0; i < 21; i++) {
    f *= 1.0 + growth;
    along(f);
    if (!CheckParams(shape, p, nullptr)) {
      f /= 1.0 + growth;
      growth *= 0.9;
    } else if (!(NegLogPosterior(context, p) < E)) {
      break;
    }
  }
  double lo = 1.0, hi = f;
  for (int i = 0; i < 21; i++) {
    const double m = (lo + hi) / 2.0;
    along(m);
    if (p[2] < 0) p[2] = 0;
    if (p[3] < 0) p[3] = 0;
    if (!CheckParams(shape, p, nullptr)) {
      for (int k = 0; k < 4; k++) p[k] = p0[k];
      return;
    }
    const double z = NegLogPosterior(context, p);
    if (z < E) lo = m;
    if (z > E) hi = m;
    if (std::fabs(z - E) <= tol) return;
  }
}

}  // namespace

void FindSensParams(matrix* sensParams, matrix* inRegion, matrix* pSim, uint16_t nSens,
                    double sensCoverage, DataSet* data, Model* model, SimulationSpec* simulation) {
  if (sensParams == nullptr || nSens == 0) return;
  if (simulation->genShape != model->shape || simulation->genValues != nullptr ||
      !simulation->genParamsGiven || simulation->runs == 0)
    return;
  const int32_t runs = static_cast<int32_t>(simulation->runs);
  const int32_t origin[kMaxDims] = {};
  if (m_getsize(pSim, 1) != runs || m_getsize(pSim, 2) != 4 || m_mass(pSim) != 4 * runs ||
      !m_asetpoint(pSim, origin))
    Bug("FindSensParams(): pSim is invalid or has incorrect shape");

  DataSet artificial{};
  DataSet* objectiveData = data;
  if (!HasResponses(data)) {
    ArtificialData(data, simulation, &artificial);
    objectiveData = &artificial;
  }

  double* region;
  double* regionScratch = nullptr;
  if (inRegion != nullptr) {
    m_setsize(inRegion, 1, runs);
    m_asetsteps(inRegion, nullptr);
    m_allocate(inRegion);
    region = inRegion->data;
  } else {
    region = regionScratch = New<double>(runs);
  }

  double* objective = New<double>(runs);
  double* distance2 = New<double>(runs);
  double* angle = New<double>(runs);
  double* sorted = New<double>(runs);
  int32_t* selected = New<int32_t>(nSens);

  // Scale of alpha and beta: the spread between the 15.9% and 84.1% points of the simulations.
  const double spreadLevels[2] = {0.159, 0.841};
  double scale[2];
  for (int32_t c = 0; c < 2; c++) {
    for (int32_t j = 0; j < runs; j++) sorted[j] = *At(pSim, j, c);
    ArrangeForQuantiles(sorted, static_cast<uint32_t>(runs), spreadLevels, 2);
    const double spread = Quantile(0.841, sorted, runs) - Quantile(0.159, sorted, runs);
    scale[c] = spread == 0.0 ? 1.0 : spread;
  }

  FitContext context{objectiveData, model, false};
  const double* g = simulation->genParams;
  // Each simulation's objective, distance from the generating point and direction.
  auto measure = [&](FitContext& own, int32_t first, int32_t last) {
    for (int32_t j = first; j < last; j++) {
      double p[4];
      for (int32_t i = 0; i < 4; i++) p[i] = *At(pSim, j, i);
      objective[j] = NegLogPosterior(own, p);
      const double a = (p[0] - g[0]) / scale[0];
      const double b = (p[1] - g[1]) / scale[1];
      distance2[j] = a * a + b * b;
      angle[j] = std::atan2(b, a) * 180.0 / kPi;
    }
  };
  constexpr int32_t kPart = 256;  // runs measured at a time
  ForEachWithContext(simulation->threads, static_cast<unsigned long>((runs + kPart - 1) / kPart),
                     context, [&](FitContext& own, unsigned long part) {
                       const auto first = static_cast<int32_t>(part) * kPart;
                       measure(own, first, std::min(runs, first + kPart));
                     });

  CopyVals(sorted, objective, runs, sizeof(double));
  const double objectiveLevels[3] = {sensCoverage, 0.159, 0.841};
  ArrangeForQuantiles(sorted, static_cast<uint32_t>(runs), objectiveLevels, 3);
  const double E = Quantile(sensCoverage, sorted, runs);
  const double tol = (Quantile(0.841, sorted, runs) - Quantile(0.159, sorted, runs)) / 100.0;

  // The region is {p : NegLogPosterior(p) <= E}; the first point is the farthest simulation inside it.
  int32_t first = 0;
  double farthest = 0.0;
  for (int32_t j = 0; j < runs; j++) {
    region[j] = E >= objective[j] ? 1.0 : 0.0;
    if (region[j] != 0 && distance2[j] > farthest) {
      farthest = distance2[j];
      first = j;
    }
  }

  // The farthest simulation inside the region within each of the further directions, the
  // directions searched side by side.
  const double step = 360.0 / nSens, halfWidth = 108.0 / nSens;
  std::vector<double> directions(nSens);
  std::vector<int32_t> best(nSens, -1);
  directions[0] = angle[first];
  best[0] = first;
  for (uint16_t k = 1; k < nSens; k++) directions[k] = WrapDegrees(directions[k - 1] + step);
  ForEachWithContext(simulation->threads, nSens - 1u, context, [&](FitContext&, unsigned long t) {
    const size_t k = t + 1;
    double bestDistance = 0.0;
    for (int32_t j = 0; j < runs; j++) {
      if (region[j] == 0) continue;
      if (!(std::fabs(WrapDegrees(angle[j] - directions[k])) <= halfWidth)) continue;
      if (distance2[j] > bestDistance) {
        bestDistance = distance2[j];
        best[k] = j;
      }
    }
  });
  uint16_t count = 0;
  for (uint16_t k = 0; k < nSens; k++)
    if (best[k] >= 0) selected[count++] = best[k];

  m_setsize(sensParams, 2, static_cast<int32_t>(count), 4);
  m_asetsteps(sensParams, nullptr);
  m_allocate(sensParams);
  ForEachWithContext(simulation->threads, count, context, [&](FitContext& own, unsigned long k) {
    double p0[4], p[4];
    for (int32_t i = 0; i < 4; i++) p0[i] = *At(pSim, selected[k], i);
    SearchRay(own, g, p0, E, tol, p);
    for (int32_t i = 0; i < 4; i++) *At(sensParams, static_cast<int32_t>(k), i) = p[i];
  });

  Destroy(selected);
  Destroy(sorted);
  Destroy(angle);
  Destroy(distance2);
  Destroy(objective);
  Destroy(regionScratch);
  DisposeDataSet(&artificial);
}

}  // namespace kelvora
