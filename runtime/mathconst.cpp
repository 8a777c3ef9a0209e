// Special values taken from the host at the start of every call.
#include <limits>

#include "host/mex_api.h"
#include "runtime/numeric.h"

namespace kelvora {

// The IEEE values until the first call refreshes them from the host, so that code running
// before any call (static tables among them) never sees zeros.
thread_local double INF = std::numeric_limits<double>::infinity();
thread_local double NaN = std::numeric_limits<double>::quiet_NaN();
thread_local double EPS = std::numeric_limits<double>::epsilon();

void InitMathConstants() {
  INF = mxGetInf();
  NaN = mxGetNaN();
  EPS = mxGetEps();
}

}  // namespace kelvora
