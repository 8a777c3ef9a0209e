// Profile-likelihood limits: for each quantity, the profile log posterior along it, outward
// from the fit on either side until its drop passes what the outermost level needs, then
// every level's limit by regula falsi on the signed root.
#include "stats/profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fit/fitdriver.h"
#include "fit/objective.h"
#include "fit/simplex.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "stats/elements.h"

namespace kelvora {

using stats_detail::At;

namespace {

constexpr double kLn10 = 2.302585092994046;

// A quantity along which the posterior is profiled: a parameter (natural form), or the
// threshold or the slope at a cut, in the coordinates (threshold, slope, gamma, lambda) at
// that cut.
struct Quantity {
  int param = -1;    // 0..3, or -1 for a threshold or slope
  double cut = 0.5;
  bool slope = false;
};

struct Profiler {
  const Model* model;
  FitContext fit;         // natural form
  double best[4];         // the fit, natural form
  double top;             // its log posterior
  bool free[4];           // searched in the fit (gamma not when tied to lambda)
  Quantity q;
  double start[4];        // where the last profile maximum lay, in the quantity's coordinates
};

void ToNatural(const Profiler& pr, const double* y, double* p) {
  std::memcpy(p, y, 4 * sizeof(double));
  if (pr.q.param >= 0) return;
  const ShapeFunction shape = pr.model->shape;
  double s = y[1];
  if (pr.model->logSlopes) s = s / (kLn10 * y[0]);
  p[0] = shape(pr.q.cut, 0.0, y[0], s, solve, GET_ALPHA);
  p[1] = shape(pr.q.cut, 0.0, y[0], s, solve, GET_BETA);
}

void FromNatural(const Profiler& pr, const double* p, double* y) {
  std::memcpy(y, p, 4 * sizeof(double));
  if (pr.q.param >= 0) return;
  ThresholdAndSlope(pr.model->shape, p, pr.q.cut, &y[0], &y[1], VALUE, pr.model->logSlopes);
}

// The objective in the quantity's coordinates: the fit's at the natural parameters; INF where
// the coordinates have none.
double ProfileObjective(const double* y, void* context) {
  Profiler& pr = *static_cast<Profiler*>(context);
  const ShapeFunction shape = pr.model->shape;
  if (pr.q.param < 0 && (shape(0.0, 0.0, y[0], 0.0, is_legal, ALPHA) == 0.0 ||
                         shape(0.0, 0.0, 0.0, y[1], is_legal, BETA) == 0.0))
    return INF;
  double p[4];
  ToNatural(pr, y, p);
  for (double v : p)
    if (!std::isfinite(v)) return INF;
  return NegLogPosterior(pr.fit, p);
}

int FixedCoordinate(const Profiler& pr) { return pr.q.param >= 0 ? pr.q.param : pr.q.slope; }

// The profile log posterior at value v of the quantity: the other coordinates maximised from
// the last maximum, by the fit's search with its polish along a parameter and by the simplex
// in the coordinates of a threshold or slope (a search stopped by its cap of iterations gives
// its best vertex, as on a ridge where a slope runs off); -INF where v lies outside the
// support.
double ProfileAt(Profiler& pr, double v) {
  double y[4];
  std::memcpy(y, pr.start, sizeof y);
  const int fixed = FixedCoordinate(pr);
  y[fixed] = v;
  bool searched[4];
  std::memcpy(searched, pr.free, sizeof searched);
  searched[fixed] = false;
  if (!(ProfileObjective(y, &pr) < INF)) return -INF;
  double sizes[4];
  for (int i = 0; i < 4; i++)
    sizes[i] = i < 2 ? 0.05 * std::max(std::fabs(y[i]), 1e-3) : pr.fit.simplexSizes[i];
  if (pr.q.param >= 0) std::memcpy(sizes, pr.fit.simplexSizes, sizeof sizes);
  bool any = false;
  for (bool s : searched) any = any || s;
  double best[4];
  std::memcpy(best, y, sizeof best);
  if (any && pr.q.param >= 0) {
    // Along a parameter the others are the fit's own coordinates: the fit's search, polish
    // included.
    if (FitCore(pr.fit, best, y, searched, false, nullptr) < 0) std::memcpy(y, best, sizeof best);
  } else if (any && SimplexSearch(4, y, searched, sizes, ProfileObjective, &pr) < 0 &&
             !(ProfileObjective(y, &pr) <= ProfileObjective(best, &pr))) {
    std::memcpy(y, best, sizeof best);
  }
  const double cost = ProfileObjective(y, &pr);
  if (!(cost < INF)) return -INF;
  std::memcpy(pr.start, y, sizeof y);
  return -cost;
}

// The limits of one quantity at the levels (ascending) into out.
void LimitsOf(Profiler& pr, const double* levels, uint32_t n, double* out) {
  double y0[4];
  FromNatural(pr, pr.best, y0);
  const int fixed = FixedCoordinate(pr);
  const double q0 = y0[fixed];
  for (int side = -1; side <= 1; side += 2) {
    // The levels on this side and the drop the outermost needs.
    double need = 0;
    for (uint32_t l = 0; l < n; l++)
      if ((levels[l] < 0.5) == (side < 0)) need = std::max(need, cg_inv(levels[l]) * cg_inv(levels[l]));
    if (need == 0) {
      for (uint32_t l = 0; l < n; l++)
        if (levels[l] == 0.5) out[l] = q0;
      continue;
    }
    // Outward in doubling steps; the drop 2 (top - profile) at each value reached.
    std::memcpy(pr.start, y0, sizeof y0);
    std::vector<double> at{q0}, drop{0};
    double step = 1e-3 * std::max(std::fabs(q0), 1e-2);
    bool edge = false, failed = false;
    for (int i = 0; i < 80 && drop.back() < need; i++) {
      const double v = q0 + side * step;
      const double lp = ProfileAt(pr, v);
      if (std::isnan(lp)) {
        failed = true;
        break;
      }
      if (!(lp > -INF)) {  // the support ends between at.back() and v: its edge, by bisection
        double inside = at.back(), outside = v;
        for (int b = 0; b < 50; b++) {
          const double mid = 0.5 * (inside + outside);
          (ProfileAt(pr, mid) > -INF ? inside : outside) = mid;
        }
        const double lpEdge = ProfileAt(pr, inside);
        at.push_back(inside);
        drop.push_back(std::max(0.0, 2 * (pr.top - lpEdge)));
        edge = true;
        break;
      }
      at.push_back(v);
      drop.push_back(std::max(0.0, 2 * (pr.top - lp)));
      step *= 2;
    }
    for (uint32_t l = 0; l < n; l++) {
      if ((levels[l] < 0.5) != (side < 0) || levels[l] == 0.5) continue;
      const double z2 = cg_inv(levels[l]) * cg_inv(levels[l]);
      size_t j = 1;
      while (j < drop.size() && drop[j] < z2) j++;
      if (j == drop.size()) {
        out[l] = failed ? NaN : edge ? at.back() : side * INF;
        continue;
      }
      // Regula falsi (Illinois) on sqrt(drop) - |z| between at[j - 1] and at[j].
      double a = at[j - 1], b = at[j];
      double fa = std::sqrt(drop[j - 1]) - std::sqrt(z2), fb = std::sqrt(drop[j]) - std::sqrt(z2);
      std::memcpy(pr.start, y0, sizeof y0);
      ProfileAt(pr, a);  // start the searches from the bracket's inner end
      int last = 0;
      for (int it = 0; it < 40 && std::fabs(b - a) > 1e-9 * (std::fabs(a) + std::fabs(b)); it++) {
        const double c = b - fb * (b - a) / (fb - fa);
        const double lp = ProfileAt(pr, c);
        if (!(lp > -INF)) break;
        const double fc = std::sqrt(std::max(0.0, 2 * (pr.top - lp))) - std::sqrt(z2);
        if (std::fabs(fc) < 1e-9) {
          a = b = c;
          break;
        }
        if ((fc < 0) == (fa < 0)) {
          a = c;
          fa = fc;
          if (last == -1) fb *= 0.5;
          last = -1;
        } else {
          b = c;
          fb = fc;
          if (last == 1) fa *= 0.5;
          last = 1;
        }
      }
      out[l] = fabs(fa) < fabs(fb) ? a : b;
    }
  }
}

// The threshold (or slope) at a cut of natural parameters.
double Derived(const Model* model, const Quantity& q, const double* p) {
  double t, s;
  ThresholdAndSlope(model->shape, p, q.cut, &t, &s, VALUE, model->logSlopes);
  return q.slope ? s : t;
}

}  // namespace

void ProfileLimits(const DataSet* data, const Model* model, RunSettings* settings) {
  if (model->shiftSlopeForm && !(model->params[0].free && model->params[1].free))
    VekError("PROFILE: profile-likelihood limits are taken along alpha, beta, the thresholds "
             "and the slopes, which a fixed threshold or slope (#fix_shift, #fix_slope) ties "
             "together; leave them free or drop #profile");
  Profiler pr{model, FitContext{data, model, false}, {}, 0, {}, {}, {}};
  for (int i = 0; i < 4; i++) {
    pr.best[i] = model->params[i].fitted;
    pr.free[i] = model->params[i].free && !(i == 2 && model->lambdaEqualsGamma);
  }
  PsychSetSimplexSizes(pr.fit, pr.best);
  pr.top = -NegLogPosterior(pr.fit, pr.best);
  if (!std::isfinite(pr.top)) VekError("PROFILE: the fit lies outside the support of its posterior");
  const uint32_t n = settings->nConf;
  std::vector<double> limits(n);
  auto store = [&](matrix* m, int32_t column) {
    for (uint32_t l = 0; l < n; l++)
      if (double* cell = At(m, static_cast<int32_t>(l), column)) *cell = limits[l];
  };
  // The parameters, each along itself.
  matrix* params = m_allocate(settings->params.plims);
  for (int k = 0; k < 4; k++) {
    if (pr.free[k]) {
      pr.q = Quantity{k};
      LimitsOf(pr, settings->conf, n, limits.data());
    } else {
      std::fill(limits.begin(), limits.end(), pr.best[k]);
    }
    store(params, k);
  }
  // The thresholds and slopes: along themselves where alpha and beta are both free; else
  // through the one of them that is (each is monotone in it), or constant.
  matrix* thresholds = m_allocate(settings->thresholds.plims);
  matrix* slopes = m_allocate(settings->slopes.plims);
  for (uint32_t c = 0; c < settings->nCuts; c++) {
    for (const bool slope : {false, true}) {
      const Quantity q{-1, settings->cuts[c], slope};
      if (pr.free[0] && pr.free[1]) {
        pr.q = q;
        LimitsOf(pr, settings->conf, n, limits.data());
      } else if (!pr.free[0] && !pr.free[1]) {
        std::fill(limits.begin(), limits.end(), Derived(model, q, pr.best));
      } else {
        // Through the free one, k: the p-limit of a quantity that falls as it grows is its
        // value at k's (1 - p)-limit.
        const int k = pr.free[0] ? 0 : 1;
        double p[4];
        std::memcpy(p, pr.best, sizeof p);
        p[k] = pr.best[k] * (1 + 1e-6) + 1e-9;
        const bool falls = Derived(model, q, p) < Derived(model, q, pr.best);
        std::vector<double> levels(n), along(n);
        for (uint32_t l = 0; l < n; l++)
          levels[l] = falls ? 1 - settings->conf[n - 1 - l] : settings->conf[l];
        pr.q = Quantity{k};
        LimitsOf(pr, levels.data(), n, along.data());
        for (uint32_t l = 0; l < n; l++) {
          p[k] = along[falls ? n - 1 - l : l];
          limits[l] = std::isfinite(p[k]) ? Derived(model, q, p) : p[k] * (falls ? -1 : 1);
        }
      }
      store(slope ? slopes : thresholds, static_cast<int32_t>(c));
    }
  }
}

}  // namespace kelvora
