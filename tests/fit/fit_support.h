// Shared helpers of the fitting tests: hand-built models and data sets, engine calls.
#pragma once

#include <cmath>
#include <vector>

#include "records/dataset.h"
#include "fit/fitdriver.h"
#include "fit/guess.h"
#include "fit/objective.h"
#include "fit/simplex.h"
#include "host/embedded/embedded.h"
#include "matrix/matrix.h"
#include "model/model.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora::fittest {

// Four free parameters, no priors, nothing fixed; the guess of a 2AFC job.
inline Model MakeModel(ShapeFunction shape, uint16_t nIntervals) {
  Model m{};
  InitParam(&m, 0, "alpha");
  InitParam(&m, 1, "beta");
  InitParam(&m, 2, "gamma");
  InitParam(&m, 3, "lambda");
  m.shape = shape;
  m.nIntervals = nIntervals;
  m.xAtChance = 0;
  m.fixShift = NaN;
  m.fixSlope = NaN;
  m.guess = {0.5, 0.01, 11, 10};
  return m;
}

// The self-test model: Weibull 2AFC, gamma fixed at 0.5, lambda flat on [0, 0.05].
inline Model SelfTestModel() {
  Model m = MakeModel(VekWeibull, 2);
  FixParam(&m, 2, 0.5);
  const double limits[2] = {0, 0.05};
  SetPrior(&m.params[3].prior, FlatPrior, 2, limits);
  return m;
}

// x, number correct, number wrong of the self-test, stored column by column.
inline const double kSelfTestData[24] = {1.0, 4.0, 6.0, 1.6, 3.5, 1.8, 3.0, 2.5,
                                         20,  40,  40,  23,  52,  35,  49,  40,
                                         20,  0,   0,   17,  8,   25,  11,  20};

inline DataSet* MakeData(const std::vector<double>& x, const std::vector<double>& right,
                         const std::vector<double>& wrong) {
  DataSet* d = New<DataSet>();
  AllocateDataSet(d, static_cast<uint16_t>(x.size()));
  for (size_t i = 0; i < x.size(); i++) {
    d->x[i] = x[i];
    d->nRight[i] = right[i];
    d->nWrong[i] = wrong[i];
  }
  return d;
}

// Runs a body as one engine call; console output is not echoed.
template <class Body>
embedded::CallResult EngineCall(Body body) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  return embedded::run([&] {
    TabulaRasa();
    m_init();
    body();
  });
}

}  // namespace kelvora::fittest
