// d/da sum [r log psi + w log(1 - psi)] = sum (r/psi - w/(1-psi)) psi_a, and the second
// derivative adds -sum (r/psi^2 + w/(1-psi)^2) psi_a psi_b to sum (r/psi - w/(1-psi)) psi_ab.
#include "fit/loglik_derivatives.h"

#include "runtime/numeric.h"

namespace kelvora {
namespace {

// psi and its derivatives at one stimulus value. psi = g + k F is linear in gamma and lambda:
// psi_g = 1 - F, psi_l = -F, psi_{theta g} = psi_{theta l} = -F_theta; tied (g = l,
// k = 1 - 2 l): psi_l = 1 - 2 F, psi_{theta l} = -2 F_theta.
struct PsiTerms {
  double psi;
  double d[4];
  double d2[4][4];
};

PsiTerms Psi(ShapeFunction shape, const double* p, double x, bool tied) {
  PsiTerms t{};
  const CurveDerivatives curve = DerivativesOf(shape, x, p[0], p[1]);
  const double fx = curve.f;
  const double(&dF)[2] = curve.d;
  const double(&d2F)[2][2] = curve.d2;
  const double g = tied ? p[3] : p[2];
  const double k = 1.0 - g - p[3];
  t.psi = g + k * fx;
  for (int a = 0; a < 2; a++) {
    t.d[a] = k * dF[a];
    for (int b = 0; b < 2; b++) t.d2[a][b] = k * d2F[a][b];
  }
  if (tied) {
    t.d[LAMBDA] = 1.0 - 2.0 * fx;
    for (int a = 0; a < 2; a++) t.d2[a][LAMBDA] = t.d2[LAMBDA][a] = -2.0 * dF[a];
  } else {
    t.d[GAMMA] = 1.0 - fx;
    t.d[LAMBDA] = -fx;
    for (int a = 0; a < 2; a++)
      for (int e = GAMMA; e <= LAMBDA; e++) t.d2[a][e] = t.d2[e][a] = -dF[a];
  }
  return t;
}

}  // namespace

void DiffLoglikelihoodAll(ShapeFunction shape, const double* p, const DataSet* data, bool tied,
                          LoglikDerivatives* out, const bool* needed) {
  *out = {};
  int index[4], m = 0;
  for (int a = 0; a < 4; a++)
    if (needed == nullptr || needed[a]) index[m++] = a;
  for (uint16_t i = 0; i < data->nPoints; i++) {
    const double r = data->nRight[i], w = data->nWrong[i];
    const PsiTerms t = Psi(shape, p, data->x[i], tied);
    const double psi = t.psi;
    const double q1 = (r == 0 ? 0.0 : r / psi) - (w == 0 ? 0.0 : w / (1 - psi));
    const double q2 = (r == 0 ? 0.0 : r / (psi * psi)) + (w == 0 ? 0.0 : w / ((1 - psi) * (1 - psi)));
    const double expected = psi > 0 && psi < 1 ? (r + w) / (psi * (1 - psi)) : 0.0;
    for (int u = 0; u < m; u++) {
      const int a = index[u];
      out->gradient[a] += q1 * t.d[a];
      for (int v = u; v < m; v++) {
        const int b = index[v];
        out->hessian[a][b] += q1 * t.d2[a][b];
        out->hessian[a][b] -= t.d[a] * t.d[b] * q2;
        out->information[a][b] += expected * t.d[a] * t.d[b];
      }
    }
  }
  // Both are symmetric: the lower triangle is the upper one.
  for (int a = 1; a < 4; a++)
    for (int b = 0; b < a; b++) {
      out->hessian[a][b] = out->hessian[b][a];
      out->information[a][b] = out->information[b][a];
    }
}

}  // namespace kelvora
