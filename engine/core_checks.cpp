// Checks that the job can be done before anything is fitted or simulated.
#include "engine/core_internal.h"
#include "model/shape.h"
#include "runtime/errors.h"

namespace kelvora::core_detail {

// Core calls this before SettleGeneratingDistribution, which drops the values when there are no
// runs, so a bad list is refused even then.
void CheckGenValues(const DataSet* data, const SimulationSpec* simulation) {
  if (simulation->genValues == nullptr) return;
  // DataStatistics later copies nPoints doubles out of genValues, so a shorter list would be read
  // past its end.
  if (simulation->nGenValues != data->nPoints)
    VekError("number of generating values must match number of stimulus values");
  for (uint16_t i = 0; i < simulation->nGenValues; i++) {
    const double v = simulation->genValues[i];
    // The range test is negated so that NaN, which fails both comparisons, is refused too; 0 and 1
    // themselves pass.
    if (!(v >= 0.0 && v <= 1.0)) VekError("generating values must be between 0 and 1");
  }
}

namespace {

// The shape's own test of a stimulus value: 0 for an x that it cannot take.
bool LegalX(ShapeFunction shape, double x) {
  return shape(0.0, x, 0.0, 0.0, is_legal, X) != 0.0;
}

}  // namespace

void CheckJobData(const DataSet* data, const Model* model, const SimulationSpec* simulation,
                  const RunFlags& flags) {
  if (flags.doFit && !flags.hasResponses)
    VekError("cannot perform initial fit: no responses were supplied in the data set");
  // Refits need stimulus values as much as the first fit does: a job with generating values and
  // computeParams skips that fit but must still pass here.
  if (flags.doFit || flags.fitSims) {
    if (!flags.hasX) VekError("cannot perform fits: no stimulus values were supplied in the data set");
    for (uint16_t i = 0; i < data->nPoints; i++)
      if (!LegalX(model->shape, data->x[i]))
        VekError("x = %lg is illegal for use with the %s fitting function", data->x[i],
                 FunctionName(model->shape));
  }
  // The generating shape can differ from the fitted one, so an x accepted above may still be
  // refused here.
  if (flags.parametricGen) {
    if (!flags.hasX) VekError("cannot generate data sets from parameters: no stimulus values supplied");
    for (uint16_t i = 0; i < data->nPoints; i++)
      if (!LegalX(simulation->genShape, data->x[i]))
        VekError("x = %lg is illegal for use with the %s generating function", data->x[i],
                 FunctionName(simulation->genShape));
  }
}

}  // namespace kelvora::core_detail
