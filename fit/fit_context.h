// Everything one fit reads, passed to the objective and its derivatives with the parameters.
#pragma once

#include <cstdint>

#include "model/model.h"
#include "records/dataset.h"

namespace kelvora {

// The context of one fit: the data set and the model (shape, priors and the switches that
// give the parameters their meaning), the form of the parameter vector, the first steps of
// the simplex, and counts of the objective's evaluations and of its derivatives'. A context belongs to the call
// that fits with it (one per thread where refits run in parallel), and so do the data set
// and the model it points at: they must outlive every use of the context.
struct FitContext {
  const DataSet* data = nullptr;
  const Model* model = nullptr;
  bool shiftSlope = false;  // p holds the threshold and slope at F = 0.5 for alpha and beta
  double simplexSizes[4] = {0, 0, 0.004, 0.004};  // set by PsychSetSimplexSizes
  uint64_t evaluations = 0;  // of the objective with this context
  uint64_t derivativeEvaluations = 0;  // of its first and second derivatives, by the polish
};

}  // namespace kelvora
