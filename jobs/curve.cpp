/*
 * Evaluates a job's fitted curve and the deviance residuals of its blocks with the engine's own
 * functions. Each of the two public functions runs its engine code in one embedded host call that
 * starts with TabulaRasa. An engine error unwinds that call and comes back in the CallResult, from
 * which the function takes its false return and error text.
 */
#include "jobs/curve.h"

#include "jobs/engine_text.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "host/embedded/embedded.h"
#include "model/model.h"
#include "prefs/batch.h"
#include "prefs/keys.h"
#include "prefs/prefs.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"
#include "stats/gof.h"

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
    // Filling with NaN first leaves the points not reached as NaN if an error ends the loop early.
    curve->psi.assign(x.size(), NaN);
    const double k = 1.0 - params[2] - params[3];
    for (size_t i = 0; i < x.size(); ++i) {
      const double f = shape(NaN, x[i], params[0], params[1], solve, F);
      // With gamma 0.5, lambda 0.02 and F = 0.5, k is 0.48 and psi is 0.5 + 0.48 * 0.5 = 0.74.
      curve->psi[i] = params[2] + k * f;
    }
  });
  if (r.failed) *error = r.error;
  return !r.failed;
}

bool DevianceResiduals(const std::vector<double>& correct, const std::vector<double>& trials,
                       const std::vector<double>& psi, std::vector<double>* residuals,
                       std::string* error) {
  const size_t n = psi.size();
  if (correct.size() != n || trials.size() != n) {
    *error = "correct, trials and psi must have one value per block";
    return false;
  }
  // The block count is narrowed to uint16_t below; without this test 65536 blocks would wrap to 0.
  if (n > std::numeric_limits<uint16_t>::max()) {
    *error = "too many blocks for one data set";
    return false;
  }
  std::vector<double> wrong(n);
  for (size_t i = 0; i < n; ++i) {
    // Written as a negated condition so that a NaN count, which fails both comparisons, is refused
    // too.
    if (!(correct[i] >= 0 && correct[i] <= trials[i])) {
      *error = "block " + std::to_string(i + 1) + ": correct must lie between 0 and the trials";
      return false;
    }
    wrong[i] = trials[i] - correct[i];
  }
  std::vector<double> right = correct;
  DataSet blocks{static_cast<uint16_t>(n), nullptr, right.data(), wrong.data()};
  residuals->resize(n);
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    // With no blocks the engine is not called, and the result is true with empty residuals.
    if (n > 0) kelvora::DevianceResiduals(residuals->data(), psi.data(), &blocks, nullptr);
  });
  if (r.failed) *error = r.error;
  return !r.failed;
}

}  // namespace kelvora::jobs
