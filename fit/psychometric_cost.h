// The objective of one psychometric fit as the polish climbs it, and the range of each of its
// coordinates.
#pragma once

#include "fit/fit_context.h"
#include "fit/polish.h"
#include "model/model.h"
#include "records/dataset.h"

namespace kelvora {

// The objective of a fit's context (its negative log posterior) over the search's
// coordinates: (alpha, beta, gamma, lambda), or (shift, slope, gamma, lambda) in shift/slope
// form, with gamma taken from lambda while the asymptotes are tied. Evaluations of the cost
// and of its derivatives are counted in the context. The derivatives at the point last asked
// for are kept: a second start's free climb begins where its held climb ended.
class PsychometricCost : public SmoothCost {
 public:
  explicit PsychometricCost(FitContext& context) : context_(context) {}
  double Cost(const double* p) override;
  bool Derivatives(const double* p, double* gradient, double* hessian,
                   double* information) override;

 private:
  bool Evaluate(const double* p, double* gradient, double* hessian, double* information);
  FitContext& context_;
  bool kept_ = false;  // whether the derivatives at keptPoint_ are kept
  bool keptOk_ = false;
  double keptPoint_[4];
  double keptGradient_[4], keptHessian_[16], keptInformation_[16];
};

// Where a coordinate has a bound of its own: the ends of a prior's range (flat, raised cosine
// and beta priors; a Gaussian prior has none), and 0 and 1 for the rates; or, for beta (the slope in shift/slope form)
// without a prior on it or on the slope, the steepness guard of SteepnessGuard. `p` (search
// coordinates) gives the side of zero a guarded beta or slope stays on. `fromPrior` says which
// bounds are a prior's.
struct SearchRange {
  double lower[4];
  double upper[4];
  bool fromPrior[4];
  // The bound of beta (the slope) on the side where F steepens from p: where a ridge's climb
  // ends. +-INF where that side is open, NaN where p[1] is 0 or not finite.
  double steepEnd;
};
// Whether a prior confines its quantity to a range (flat, raised cosine and beta priors).
bool BoundedKind(const Prior& prior);

SearchRange SearchRangeOf(const DataSet* data, const Model* model, bool shiftSlope,
                          const double* p);

// The steepest a fit may make F where nothing else bounds its slope (data that step from all
// wrong to all right between two levels have their likelihood rise without end as F steepens):
// F rises from 1% to 99% over no less than a tenth of the smallest step between the stimulus
// values, on the axis on which the shape is linearised (log x for the Weibull). Returned as
// the largest slope of that linearised F (the shape's transform of F against its transform of
// x); INF with fewer than two distinct stimulus values.
double SteepnessGuard(const DataSet* data, ShapeFunction shape);

}  // namespace kelvora
