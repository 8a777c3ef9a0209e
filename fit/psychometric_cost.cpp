// The psychometric objective with its derivatives in the search's coordinates.
#include "fit/psychometric_cost.h"

#include <cmath>
#include <cstring>

#include "fit/loglik_derivatives.h"
#include "fit/objective.h"
#include "model/prior.h"
#include "runtime/numeric.h"

namespace kelvora {
namespace {

constexpr int kN = 4;

// The cost's derivatives in (alpha, beta, gamma, lambda): minus those of the log-likelihood
// and of the log prior (without the threshold and slope priors in shift/slope form, which
// sit on coordinates of their own there). The information is the likelihood's expected
// information plus the prior's curvature.
struct CostTerms {
  double g[kN];
  double H[kN][kN];
  double E[kN][kN];
};

CostTerms InAlphaBeta(const DataSet* data, const Model* model, const double* w, bool withDerived) {
  // alpha and beta always (the shift and slope are functions of both); a rate only when it is
  // searched.
  const bool needed[4] = {true, true, model->params[GAMMA].free && !model->lambdaEqualsGamma,
                          model->params[LAMBDA].free};
  LoglikDerivatives L;
  DiffLoglikelihoodAll(model->shape, w, data, model->lambdaEqualsGamma, &L, needed);
  LogPriorDerivatives P;
  DiffLogPriors(model, w, withDerived, &P);
  CostTerms c;
  for (int i = 0; i < kN; i++) {
    c.g[i] = -(L.gradient[i] + P.gradient[i]);
    for (int j = 0; j < kN; j++) {
      c.H[i][j] = -(L.hessian[i][j] + P.hessian[i][j]);
      c.E[i][j] = L.information[i][j] - P.hessian[i][j];
    }
  }
  return c;
}

// From (alpha, beta) to u = (shift, slope): with J = du/dtheta and K = J^-1 = dtheta/du,
// d2theta_k/du_i du_j = -sum_m K_km sum_ab (d2u_m/dtheta_a dtheta_b) K_ai K_bj, so
// H_u = K' H K + sum_k g_k d2theta_k/du du, g_u = K' g, and E_u = K' E K.
bool ToShiftSlope(ShapeFunction shape, bool logSlopes, const double* w, CostTerms* c) {
  double J[2][2], U2[2][2][2];
  for (int16_t a = ALPHA; a <= BETA; a++) {
    ThresholdAndSlope(shape, w, 0.5, &J[0][a], &J[1][a], a, logSlopes);
    for (int16_t b = ALPHA; b <= BETA; b++)
      ThresholdAndSlope(shape, w, 0.5, &U2[0][a][b], &U2[1][a][b], wrt_both(a, b), logSlopes);
  }
  const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
  if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
  const double K[2][2] = {{J[1][1] / det, -J[0][1] / det}, {-J[1][0] / det, J[0][0] / det}};
  double D2[2][2][2];  // d2theta_k / du_i du_j
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++) {
        double s = 0.0;
        for (int m = 0; m < 2; m++)
          for (int a = 0; a < 2; a++)
            for (int b = 0; b < 2; b++) s -= K[k][m] * U2[m][a][b] * K[a][i] * K[b][j];
        D2[k][i][j] = s;
      }
  CostTerms u = *c;
  for (int i = 0; i < 2; i++) {
    u.g[i] = K[0][i] * c->g[0] + K[1][i] * c->g[1];
    for (int j = 0; j < kN; j++) {
      double h = 0.0, e = 0.0;
      for (int k = 0; k < 2; k++) {
        if (j < 2) {
          for (int l = 0; l < 2; l++) {
            h += K[k][i] * c->H[k][l] * K[l][j];
            e += K[k][i] * c->E[k][l] * K[l][j];
          }
          h += c->g[k] * D2[k][i][j];
        } else {
          h += K[k][i] * c->H[k][j];
          e += K[k][i] * c->E[k][j];
        }
      }
      u.H[i][j] = h;
      u.E[i][j] = e;
      if (j >= 2) {
        u.H[j][i] = h;
        u.E[j][i] = e;
      }
    }
  }
  *c = u;
  return true;
}

void AddOwnPrior(CostTerms* c, int i, double value, const Prior* prior) {
  c->g[i] -= DiffLogPrior(value, 1.0, prior);
  const double curvature = Diff2LogPrior(value, 1.0, 1.0, 0.0, prior);
  c->H[i][i] -= curvature;
  c->E[i][i] -= curvature;
}

}  // namespace

bool BoundedKind(const Prior& prior) {
  return prior.fn == FlatPrior || prior.fn == CosinePrior || prior.fn == BetaPrior;
}

double PsychometricCost::Cost(const double* p) { return NegLogPosterior(context_, p); }

bool PsychometricCost::Derivatives(const double* p, double* gradient, double* hessian,
                                   double* information) {
  if (!(kept_ && std::memcmp(p, keptPoint_, sizeof keptPoint_) == 0)) {
    std::memcpy(keptPoint_, p, sizeof keptPoint_);
    keptOk_ = Evaluate(p, keptGradient_, keptHessian_, keptInformation_);
    kept_ = true;
  }
  std::memcpy(gradient, keptGradient_, sizeof keptGradient_);
  std::memcpy(hessian, keptHessian_, sizeof keptHessian_);
  std::memcpy(information, keptInformation_, sizeof keptInformation_);
  return keptOk_;
}

bool PsychometricCost::Evaluate(const double* p, double* gradient, double* hessian,
                                double* information) {
  context_.derivativeEvaluations++;
  const Model* model = context_.model;
  const bool shiftSlope = context_.shiftSlope;
  double w[kN];
  std::memcpy(w, p, sizeof w);
  if (shiftSlope) TranslateAB(model->shape, w, 0, model->logSlopes);
  CostTerms c = InAlphaBeta(context_.data, model, w, !shiftSlope);
  if (shiftSlope) {
    if (!ToShiftSlope(model->shape, model->logSlopes, w, &c)) return false;
    AddOwnPrior(&c, 0, p[0], &model->shiftPrior);
    AddOwnPrior(&c, 1, p[1], &model->slopePrior);
  }
  for (int i = 0; i < kN; i++) {
    gradient[i] = c.g[i];
    if (!std::isfinite(gradient[i])) return false;
    for (int j = 0; j < kN; j++) {
      hessian[i * kN + j] = c.H[i][j];
      information[i * kN + j] = c.E[i][j];
      if (!std::isfinite(c.H[i][j]) || !std::isfinite(c.E[i][j])) return false;
    }
  }
  return true;
}

double SteepnessGuard(const DataSet* data, ShapeFunction shape) {
  double step = INF;
  for (uint16_t i = 1; i < data->nPoints; i++) {
    const double d = std::fabs(shape(NaN, data->x[i], NaN, NaN, transform, X) -
                               shape(NaN, data->x[i - 1], NaN, NaN, transform, X));
    if (d > 0.0 && d < step) step = d;
  }
  if (!std::isfinite(step)) return INF;
  const double rise = shape(0.99, NaN, NaN, NaN, transform, F) -
                      shape(0.01, NaN, NaN, NaN, transform, F);
  return std::fabs(rise) / (0.1 * step);
}

SearchRange SearchRangeOf(const DataSet* data, const Model* model, bool shiftSlope,
                          const double* p) {
  SearchRange r;
  for (int i = 0; i < kN; i++) {
    const Prior& prior = i == 0 && shiftSlope   ? model->shiftPrior
                         : i == 1 && shiftSlope ? model->slopePrior
                                                : model->params[i].prior;
    r.fromPrior[i] = BoundedKind(prior);
    r.lower[i] = r.fromPrior[i] ? prior.args[0] : -INF;
    r.upper[i] = r.fromPrior[i] ? prior.args[1] : INF;
    // A rate is a probability whatever its prior: 0 and 1 bound it too.
    if (i >= GAMMA) {
      r.lower[i] = std::fmax(r.lower[i], 0.0);
      r.upper[i] = std::fmin(r.upper[i], 1.0);
    }
  }
  r.steepEnd = NaN;
  if (!(p[1] != 0.0) || !std::isfinite(p[1])) return r;
  const ShapeFunction shape = model->shape;
  const double sign = p[1] > 0.0 ? 1.0 : -1.0;
  // Whether |beta| (|slope|) grows as F steepens: the slope in shift/slope form does, and beta
  // where the shape's linearised slope grows with it (a Weibull's, not a logistic's spread).
  const bool steeperFurther =
      shiftSlope || std::fabs(shape(NaN, NaN, 0.0, 2 * sign, transform, GET_BETA)) >
                        std::fabs(shape(NaN, NaN, 0.0, sign, transform, GET_BETA));
  // The steep side is above p[1] where |p[1]| grows that way on p[1]'s side of zero.
  const bool steepAbove = steeperFurther == (sign > 0);
  r.steepEnd = steepAbove ? r.upper[1] : r.lower[1];
  const bool slopeUnbounded = model->slopePrior.fn == nullptr &&
                              (shiftSlope || model->params[BETA].prior.fn == nullptr);
  const double guard = slopeUnbounded ? SteepnessGuard(data, model->shape) : INF;
  if (!std::isfinite(guard)) return r;
  double limit;  // the guarded beta, or slope in shift/slope form
  if (shiftSlope) {
    // The slope at the threshold p[0] of the guarded linearised slope.
    const double beta = shape(NaN, NaN, 0.0, sign * guard, transform, GET_BETA);
    double ab[kN] = {shape(0.5, p[0], NaN, beta, solve, ALPHA), beta, p[2], p[3]};
    double threshold;
    ThresholdAndSlope(shape, ab, 0.5, &threshold, &limit, VALUE, model->logSlopes);
  } else {
    limit = shape(NaN, NaN, 0.0, sign * guard, transform, GET_BETA);
  }
  if (!std::isfinite(limit)) return r;
  (steepAbove ? r.upper[1] : r.lower[1]) = limit;
  r.steepEnd = limit;
  return r;
}

}  // namespace kelvora
