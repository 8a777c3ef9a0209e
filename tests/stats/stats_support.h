// Shared helpers of the statistics tests: hand-built models, data sets and run records with
// result matrices shaped as a job shapes them, and closed forms of the logistic.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "records/dataset.h"
#include "records/records.h"
#include "fit/fitdriver.h"
#include "fit/guess.h"
#include "fit/objective.h"
#include "host/embedded/embedded.h"
#include "matrix/matrix.h"
#include "model/model.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"
#include "stats/gof.h"
#include "stats/limits.h"
#include "stats/montecarlo.h"
#include "stats/sens.h"

namespace kelvora::statstest {

// Runs a body as one engine call; console output is not echoed.
template <class Body>
embedded::CallResult EngineCall(Body body) {
  // The sinks are set before the engine call starts, so they already cover anything printed by the
  // reset and m_init inside it.
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  return embedded::run([&] {
    // The body comes last because whatever it allocates has to be created after the reset and
    // m_init, not before them.
    TabulaRasa();
    m_init();
    body();
  });
}

// An empty part is found in every text, so it gives true.
inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Four free parameters, no priors; the guess of a 2AFC job.
inline Model MakeModel(ShapeFunction shape, uint16_t nIntervals) {
  // Value-initialised, so a field not set below holds zero or its default and not garbage.
  Model m{};
  // The indices fix the parameter order used everywhere else: LogisticRegressionModel fixes gamma
  // and lambda as 2 and 3, and the four columns of the parameter matrices match the four
  // parameters.
  InitParam(&m, 0, "alpha");
  InitParam(&m, 1, "beta");
  InitParam(&m, 2, "gamma");
  InitParam(&m, 3, "lambda");
  m.shape = shape;
  m.nIntervals = nIntervals;
  m.xAtChance = 0;
  // NaN leaves shift and slope unfixed; 0 would be an ordinary number.
  m.fixShift = NaN;
  m.fixSlope = NaN;
  m.guess = {0.5, 0.01, 11, 10};
  return m;
}

// A yes/no logistic model with both asymptotes fixed at 0: the plain logistic regression.
inline Model LogisticRegressionModel() {
  Model m = MakeModel(VekLogistic, 1);
  // Indices 2 and 3 are gamma and lambda. With both at 0 the response probability is F itself, the
  // curve that LogisticF gives in closed form.
  FixParam(&m, 2, 0.0);
  FixParam(&m, 3, 0.0);
  return m;
}

// The length of right sets the number of blocks, which must fit 16 bits. wrong must be at least as
// long, and so must x unless it is empty, since neither length is checked; an empty x stores NaN
// as the level of each block.
inline DataSet* MakeData(const std::vector<double>& x, const std::vector<double>& right,
                         const std::vector<double>& wrong) {
  DataSet* d = New<DataSet>();
  AllocateDataSet(d, static_cast<uint16_t>(right.size()));
  for (size_t i = 0; i < right.size(); i++) {
    d->x[i] = x.empty() ? NaN : x[i];
    d->nRight[i] = right[i];
    d->nWrong[i] = wrong[i];
  }
  return d;
}

// The 2 is the number of dimensions, followed by the size of each.
inline matrix* Allocated(int32_t rows, int32_t columns) {
  return m_new(M_ALLOCATE, 2, rows, columns);
}
// Passing no storage mode records the shape alone; MakeBundle relies on this for matrices that
// AllocateMatrixBundle deals with later.
inline matrix* Unallocated(int32_t rows, int32_t columns) {
  return m_new(nullptr, 2, rows, columns);
}

// est and sim get storage at once, and the other matrices start as shapes. Without full the
// optional ones have 0 rows, while cpe and quant keep theirs: 4 levels and 3 columns give a 4 x 3
// quant either way, but lims is 4 x 3 only with full.
inline void MakeBundle(MatrixBundle* b, int32_t runs, int32_t columns, int32_t nConf, bool full,
                       bool bootstrapT) {
  b->est = Allocated(1, columns);
  b->sim = Allocated(runs, columns);
  b->cpe = Unallocated(1, columns);
  b->deriv = Unallocated(full ? 4 : 0, columns);
  b->lff = Unallocated(full ? 4 : 0, columns);
  b->bc = Unallocated(full ? 1 : 0, columns);
  b->acc = Unallocated(full ? 1 : 0, columns);
  b->lims = Unallocated(full ? nConf : 0, columns);
  b->quant = Unallocated(nConf, columns);
  // Without bootstrapT the two pointers are not touched. With bootstrapT but not full they exist
  // with 0 rows.
  if (bootstrapT) {
    b->t1 = Unallocated(full ? runs : 0, columns);
    b->t2 = Unallocated(full ? runs : 0, columns);
  }
  // Has to come last, since it works from the shapes set above.
  AllocateMatrixBundle(b, full);
}

// The defaults describe a job without simulated runs, so a test sets just the fields it is about.
struct JobShape {
  uint32_t runs = 0;
  std::vector<double> cuts = {0.2, 0.5, 0.8};
  std::vector<double> conf = {0.023, 0.159, 0.841, 0.977};
  bool computeParams = true;
  bool computeStats = true;
  bool refit = true;
  bool fisher = false;     // deriv, lff, bc, acc, lims, ldot, fisher, cov
  bool bootstrapT = false; // t1 and t2
  bool responses = false;  // ySim and rSim
  uint16_t nSens = 8;
};

// Run settings whose result matrices have storage where a job would give it.
inline RunSettings* MakeSettings(const JobShape& s, uint16_t blocks) {
  RunSettings* r = New<RunSettings>();
  const int32_t runs = static_cast<int32_t>(s.runs);
  const int32_t nCuts = static_cast<int32_t>(s.cuts.size());
  const int32_t nConf = static_cast<int32_t>(s.conf.size());
  // Turning the parameters off empties sim but not est, which keeps its one row.
  const int32_t p = s.computeParams ? runs : 0;
  MakeBundle(&r->params, p, 4, nConf, s.fisher, s.bootstrapT);
  MakeBundle(&r->thresholds, p, nCuts, nConf, s.fisher, s.bootstrapT);
  MakeBundle(&r->slopes, p, nCuts, nConf, s.fisher, s.bootstrapT);
  r->stats.est = Allocated(1, 3);
  r->stats.sim = Allocated(s.computeStats ? runs : 0, 3);
  r->stats.cpe = Unallocated(1, 3);
  // The shape is runs x blocks in both cases and only the storage differs, unlike ldot, fisher and
  // cov, which drop to 0 rows when unused.
  r->ySim = s.responses ? Allocated(runs, blocks) : Unallocated(runs, blocks);
  r->rSim = s.responses ? Allocated(runs, blocks) : Unallocated(runs, blocks);
  r->ldot = s.fisher ? Allocated(runs, 4) : Unallocated(0, 4);
  r->fisher = s.fisher ? Allocated(4, 4) : Unallocated(0, 4);
  r->cov = s.fisher ? Allocated(4, 4) : Unallocated(0, 4);
  r->sensParams = Unallocated(s.nSens, 4);
  r->inRegion = Unallocated(runs, 1);
  r->exportData = Unallocated(0, 3);
  r->nCuts = static_cast<uint32_t>(nCuts);
  // The levels are copied into engine memory, so the settings do not point into the JobShape. No
  // cuts means a null pointer and a count of 0.
  r->cuts = nCuts > 0 ? New<double>(nCuts) : nullptr;
  for (int32_t i = 0; i < nCuts; i++) r->cuts[i] = s.cuts[i];
  r->nConf = static_cast<uint32_t>(nConf);
  r->conf = nConf > 0 ? New<double>(nConf) : nullptr;
  for (int32_t i = 0; i < nConf; i++) r->conf[i] = s.conf[i];
  r->computeParams = s.computeParams;
  r->computeStats = s.computeStats;
  r->refit = s.refit;
  r->sensCoverage = 0.5;
  r->nSens = s.nSens;
  r->doBootstrapT = s.bootstrapT;
  r->dataFormat = 2;
  return r;
}

// genParams is either empty, which stores four NaN and marks the parameters as not given, or holds
// at least four values; a shorter list would be read past its end.
inline SimulationSpec* MakeSpec(ShapeFunction shape, const std::vector<double>& genParams,
                                uint32_t runs, int32_t seed) {
  SimulationSpec* simulation = New<SimulationSpec>();
  simulation->genShape = shape;
  for (int i = 0; i < 4; i++) simulation->genParams[i] = genParams.empty() ? NaN : genParams[i];
  simulation->genParamsGiven = !genParams.empty();
  simulation->randomSeed = seed;
  simulation->runs = runs;
  return simulation;
}

// Element (row, column) of a two-dimensional matrix, through its steps.
inline double Get(const matrix* m, int32_t row, int32_t column) {
  return m->data[row * m->step[0] + column * m->step[1]];
}
// Addresses the element as Get does, so a value put is the value got. Neither checks the range.
inline void Put(matrix* m, int32_t row, int32_t column, double v) {
  m->data[row * m->step[0] + column * m->step[1]] = v;
}

inline std::vector<double> Row(const matrix* m, int32_t row) {
  std::vector<double> v;
  for (int32_t c = 0; c < m->size[1]; c++) v.push_back(Get(m, row, c));
  return v;
}

// Goes column by column, not row by row: the matrix with rows (1, 2) and (3, 4) gives 1, 3, 2, 4.
inline std::vector<double> Values(const matrix* m) {
  std::vector<double> v;
  for (int32_t c = 0; c < m->size[1]; c++)
    for (int32_t r = 0; r < m->size[0]; r++) v.push_back(Get(m, r, c));
  return v;
}

// Equal as bit patterns' values, NaN equal to NaN.
inline bool SameValues(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  // The NaN test is needed because NaN == NaN is false. 0.0 and -0.0 count as equal here.
  for (size_t i = 0; i < a.size(); i++)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

// F(x) = 1 / (1 + exp((alpha - x) / beta))
inline double LogisticF(double x, double alpha, double beta) {
  // At x = alpha the exponent is 0 and the result 0.5. beta must not be 0.
  return 1.0 / (1.0 + std::exp((alpha - x) / beta));
}

// A block with no right or no wrong answers contributes nothing to a log-likelihood, but 0 *
// log(0) is NaN in floating point, so x = 0 is answered before the logarithm is taken.
inline double XLogY(double x, double y) { return x == 0.0 ? 0.0 : x * std::log(y); }

}  // namespace kelvora::statstest
