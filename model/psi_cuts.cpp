// Thresholds and slopes at a level of the whole curve psi, guess and lapse rates included.
#include <cmath>

#include "model/model.h"
#include "runtime/numeric.h"

namespace kelvora {
namespace {

constexpr double kLn10 = 2.302585092994046;

}  // namespace

double PsiLevelOnF(const double* p, double level) {
  const double y = (level - p[2]) / (1.0 - p[2] - p[3]);
  return y > 0.0 && y < 1.0 ? y : NaN;
}

// psi(t) = gamma + k F(t) = level with k = 1 - gamma - lambda, so t is F's threshold at
// y = (level - gamma) / k and the slope is S = k s, s = F'(t). Through y, gamma and lambda
// move both: dy/dgamma = (y - 1) / k, dy/dlambda = y / k, dt/dy = 1 / s, ds/dy = F''(t) / s,
// and dk/dgamma = dk/dlambda = -1.
void PsiThresholdAndSlope(ShapeFunction shape, const double* p, double level, double* threshold,
                          double* slope, int16_t code, bool logSlopes) {
  const double a = p[0], b = p[1];
  const double k = 1.0 - p[2] - p[3];
  const double y = PsiLevelOnF(p, level);
  double dt = NaN, dS = NaN;
  const bool known = code == VALUE || (code >= ALPHA && code <= LAMBDA);
  if (!std::isnan(y) && known) {
    const double t = shape(y, NaN, a, b, solve, X);
    const double s = shape(y, NaN, a, b, solve, DFDX);
    const double S = k * s;
    if (code == VALUE) {
      dt = t;
      dS = logSlopes ? kLn10 * t * S : S;
    } else {
      if (code == ALPHA || code == BETA) {
        dt = shape(y, NaN, a, b, threshold_derivative, code);
        dS = k * shape(y, NaN, a, b, slope_derivative, code);
      } else {
        const double dy = (code == GAMMA ? y - 1.0 : y) / k;
        dt = dy / s;
        dS = -s + k * shape(y, NaN, a, b, solve, D2FDX2) / s * dy;
      }
      if (logSlopes) dS = kLn10 * (t * dS + S * dt);  // d(ln10 t S)
    }
  }
  if (threshold != nullptr) *threshold = dt;
  if (slope != nullptr) *slope = dS;
}

}  // namespace kelvora
