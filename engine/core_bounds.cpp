// The fit of the data on a bound: flagged in a result and warned of, once, for every front end.
#include "engine/core_internal.h"
#include "runtime/errors.h"

namespace kelvora::core_detail {

std::vector<BoundFlag> FlagFittedBounds(const DataSet* data, const Model* model,
                                        RunSettings* settings) {
  const double* est = settings->params.est->data;
  const std::vector<BoundFlag> flags = FlagBounds(PriorBounds(model, data), est);
  if (m_mass(settings->atBound) > 0) {
    double codes[4] = {0, 0, 0, 0};
    for (const BoundFlag& flag : flags) codes[flag.param] = flag.upper ? 1 : -1;
    FillInWalkOrder(m_allocate(settings->atBound), codes, 4);
  }
  return flags;
}

void WarnOfBounds(const std::vector<BoundFlag>& flags) {
  for (const std::string& warning : BoundWarnings(flags)) RaiseWarning(warning.c_str());
}

}  // namespace kelvora::core_detail
