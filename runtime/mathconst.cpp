// Special values taken from the host at the start of every call.
#include "host/mex_api.h"
#include "runtime/numeric.h"

namespace kelvora {

double INF = 0.0;
double NaN = 0.0;
double EPS = 0.0;

void InitMathConstants() {
  INF = mxGetInf();
  NaN = mxGetNaN();
  EPS = mxGetEps();
}

}  // namespace kelvora
