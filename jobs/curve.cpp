#include "jobs/curve.h"

#include "jobs/engine_text.h"

#include <cstring>

#include "host/embedded/embedded.h"
#include "model/model.h"
#include "prefs/batch.h"
#include "prefs/keys.h"
#include "prefs/prefs.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora::jobs {

namespace {

// The shape a job's key walk settles on: the last #SHAPE entry wins, logistic by default.
ShapeFunction JobShape(const std::string& prefs) {
  if (prefs.empty()) return VekLogistic;
  Batch* batch = CopyToBatch(prefs);
  ShapeFunction shape = VekLogistic;
  if (batch != nullptr && IdentifierAppearsInBatch(batch, "SHAPE")) {
    uint32_t length = 0;
    const char* value = FindVariableInBatch(batch, "SHAPE", &length, kLast);
    char word[kWordSize];
    ReadWord(value, length, word);
    shape = MatchShape(word, "SHAPE");
  }
  DisposeBatch(batch);
  return shape;
}

}  // namespace

bool EvaluateCurve(const std::string& prefs, const double params[4],
                   const std::vector<double>& x, Curve* curve, std::string* error) {
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    const ShapeFunction shape = JobShape(prefs);
    curve->shape = FunctionName(shape);
    curve->psi.assign(x.size(), NaN);
    const double k = 1.0 - params[2] - params[3];
    for (size_t i = 0; i < x.size(); ++i) {
      const double f = shape(NaN, x[i], params[0], params[1], solve, F);
      curve->psi[i] = params[2] + k * f;
    }
  });
  if (r.failed) *error = r.error;
  return !r.failed;
}

}  // namespace kelvora::jobs
