// The posterior of a fit's free parameters on a regular grid: the axes, the log posterior at
// every node, and how the axes' ranges are found from the data.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/model.h"
#include "records/dataset.h"
#include "runtime/numeric.h"

namespace kelvora {

// Tasks 0 .. count - 1 as task(task, worker) on up to `requested` threads, or on this one;
// the tasks' errors and warnings are raised here.
void OnGridThreads(unsigned requested, unsigned long count,
                   const std::function<void(unsigned long, unsigned)>& task);

// The parameters a grid can have: alpha, beta, gamma, lambda and, for a beta-binomial model of
// the counts (#overdispersion beta-binomial), the dispersion rho: each block's count is
// beta-binomial with mean psi and intra-block correlation rho, so its variance is
// n psi (1 - psi) (1 + (n - 1) rho). rho is flat on [0, kMaxDispersion].
constexpr int kDispersion = 4;
constexpr int kGridParams = 5;
constexpr double kMaxDispersion = 0.2;

// One free parameter of the grid, on its own scale or (a positive slope or spread) on a log
// scale. Nodes lo + i (hi - lo) / (points - 1), in axis units.
struct GridAxis {
  int param = 0;  // 0 alpha (or the threshold at F = 0.5), 1 beta (or that slope), 2, 3, 4 rho
  bool log = false;    // the axis is the log of the parameter
  double lo = 0, hi = 0;
  uint32_t points = 0;
  bool loBound = false, hiBound = false;  // that end is the edge of the posterior's support
  // The flat prior of alpha or beta without a prior of their own covers [floor, ceiling].
  double floor = -INF, ceiling = INF;

  double Node(uint32_t i) const {
    return points < 2 ? lo : lo + (hi - lo) * static_cast<double>(i) / (points - 1);
  }
  double Step() const { return points < 2 ? 0 : (hi - lo) / (points - 1); }
  double ToParam(double u) const;  // the parameter's value at axis value u
  double FromParam(double v) const;
};

// What a grid evaluates: the data and the model, the form of the parameter vector, the fit
// (the mode, and the values of fixed parameters) and the axes: those of alpha and beta first,
// then the asymptotes'. The grid's index runs over the last axis fastest.
struct GridSpace {
  const DataSet* data = nullptr;
  const Model* model = nullptr;
  bool shiftSlope = false;  // axes 0 and 1 are the threshold and slope at F = 0.5
  double mode[kGridParams] = {};  // the fit in the form of the parameter vector; rho 0
  uint32_t nAxes = 0;
  GridAxis axes[kGridParams];
  unsigned threads = 1;
  uint64_t evaluations = 0;  // of the log posterior, all grids and scans together

  uint64_t Nodes() const;
  uint32_t ShapeAxes() const;  // how many of the axes are alpha's and beta's
  bool Overdispersed() const;
  // The parameter vector (kGridParams values) at axis values u (one per axis; other
  // parameters at the mode).
  void Params(const double* u, double* p) const;
};

// The axes of the free parameters of a fitted model (gamma not, when tied to lambda), with the
// fit as mode; their ranges are set by FindGridRanges. Alpha and beta without a prior of their
// own are flat on their axes over the curves the data can tell apart (DefaultPriorRanges).

GridSpace MakeGridSpace(const DataSet* data, const Model* model, bool overdispersed,
                        unsigned threads);

// The flat prior of alpha (or the threshold) and beta (or the slope) where the job gives them
// none: alpha within the stimulus range widened by its width W on either side (a positive
// alpha not below a tenth of the lowest positive level); beta from
// where F's rise from 0.1 to 0.9 at the fitted alpha spans 3 W (flatter curves differ from a
// constant by little the data can show) to where it spans a twentieth of the closest levels'
// spacing (steeper ones differ as little from a step). A fit beyond either end widens it.
void DefaultPriorRanges(GridSpace& space);

// The beta-binomial log likelihood of r right and w wrong at mean psi and dispersion rho,
// binomial coefficients left out as in the objective: the binomial's r log psi + w log(1 - psi)
// at rho = 0.
double BetaBinomialLogLikelihood(double r, double w, double psi, double rho);

// The log posterior in axis units at the parameter vector p (kGridParams values): the job's
// log posterior (beta-binomial where rho > 0) plus the log of the Jacobian of every log axis
// whose parameter has a prior of its own (a parameter without one is flat on its axis); -INF
// where the model forbids p.
double GridLogPosterior(GridSpace& space, const double* p);

// The log posterior at every node of the grid with the space's axes, into out[Nodes()],
// computed on the space's threads; the same bits for every thread count.
void EvaluateGrid(GridSpace& space, double* out);

// The marginal mass of every axis's nodes (marginals[k] has axes[k].points entries) from the
// log posterior lp at the grid's nodes: trapezoid weights along the other axes, relative to
// the highest node.
void GridMarginals(const GridSpace& space, const double* lp, double* const* marginals);

// What the search of a grid's ranges asks of the grid: its axes (the search sets their ends,
// bounds and points), the log posterior at axis value u of axis k with every other axis at
// the mode, the mode's axis value, a scan's first step from it, and the marginal mass of every
// axis's nodes (marginals[k], axes[k].points entries) on the grid with the axes' current
// points, returning their total.
struct RangeSearch {
  GridAxis* axes = nullptr;
  uint32_t nAxes = 0;
  uint32_t coarsePoints = 0;  // per axis, of the grids that find the ranges
  double reach = 2;           // the scans' reach, times this, is the first range
  std::function<double(uint32_t k, double u)> alongAxis;
  std::function<double(uint32_t k)> mode;
  std::function<double(uint32_t k, double u0)> firstStep;
  std::function<double(std::vector<std::vector<double>>& marginals)> masses;
  // Where given and true for axis k, the support's edge along the axis through the mode is no
  // edge of the grid (it lies across the axes): that axis's ends are found by the mass alone.
  std::function<bool(uint32_t k)> open;
};
// Scans along each axis through the mode, widens a coarse grid until the mass at each open
// edge is negligible, then cuts it to where the mass is (FindGridRanges for any grid).
void SearchRanges(const RangeSearch& search);

// Ranges for every axis that hold all but a negligible share of the posterior: from scans
// along each axis through the mode, widened on a coarse grid until the mass at each open edge
// is negligible, then cut to where the mass is. Leaves the points of each axis at those of
// the final grid.
void FindGridRanges(GridSpace& space);

// Points per axis of the final grid: about 3 x 10^5 nodes (2 x 10^5 with the dispersion), fewer
// along the asymptotes and the dispersion.
void SizeFinalGrid(GridSpace& space);

}  // namespace kelvora
