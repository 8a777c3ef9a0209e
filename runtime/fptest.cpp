// Report on the platform's and the host's handling of infinities and NaNs.
#include "runtime/fptest.h"

#include "host/mex_api.h"
#include "runtime/numeric.h"

namespace kelvora {

// The return value covers only the table of checks. The two divisions printed first are not judged
// in code, since a platform that traps on them ends the program before anything is returned.
bool TestFloatingPointBehaviour() {
  mexPrintf("Testing IEEE floating point behaviour of your compiled program.\n\n");
  mexPrintf("If the program crashes with the message \"floating exception\" at any\n");
  mexPrintf("point, it has failed the test. Also, if any further tests are reported\n");
  mexPrintf("\"FAILED\" then your program may behave unreliably with regard to some\n");
  mexPrintf("floating-point calculations. In either case you should re-compile using\n");
  mexPrintf("the -ieee switch (if available), or using a floating-point library that\n");
  mexPrintf("supports IEEE standard behaviour of INF and NaN\n\n");

  // volatile: the divisions must happen at run time, where a trapping platform would fail.
  volatile double ONE = 1.0;
  volatile double ZERO = 0.0;
  mexPrintf("Attempting 1.0/0.0: ");
  mexPrintf("%lg\n", ONE / ZERO);
  mexPrintf("Attempting 0.0/0.0: ");
  mexPrintf("%lg\n", ZERO / ZERO);
  mexPrintf("\nGood, no crashes.\n");

  // The host's special values, read at run time, and the engine's beside them: every
  // comparison below happens on this platform, none is settled by the compiler.
  volatile double INF = mxGetInf();
  // These locals hide the namespace constants of the same names, so the engine's own values need
  // the kelvora:: prefix from here on.
  volatile double NaN = mxGetNaN();
  volatile double EPS = mxGetEps();
  volatile double engineINF = kelvora::INF;
  volatile double engineEPS = kelvora::EPS;

  // One row of the table: the expression as it is printed on a mismatch, the result found here and
  // the result IEEE arithmetic requires.
  struct Check {
    const char* text;
    bool outcome;
    bool expected;
  };
  // Every expression is evaluated while the array is built, so all results exist before the first
  // mismatch is printed. NaN is unordered, so both NAN <= ZERO and NAN >= ZERO must be false;
  // infinity times zero has no defined value and must give NaN.
  const Check checks[] = {
      {"isinf(ONE / ZERO)", mxIsInf(ONE / ZERO), true},
      {"isinf(INF)", mxIsInf(INF), true},
      {"isinf(-INF)", mxIsInf(-INF), true},
      {"isinf(NAN)", mxIsInf(NaN), false},
      {"isinf(-ONE)", mxIsInf(-ONE), false},
      {"isinf(ZERO)", mxIsInf(ZERO), false},
      {"isinf(ONE)", mxIsInf(ONE), false},
      {"(INF * EPS == INF)", INF * EPS == INF, true},
      {"(INF * -INF == -INF)", INF * -INF == -INF, true},
      {"isnan(INF * ZERO)", mxIsNaN(INF * ZERO), true},
      {"isnan(ZERO / ZERO)", mxIsNaN(ZERO / ZERO), true},
      {"isnan(INF)", mxIsNaN(INF), false},
      {"isnan(-INF)", mxIsNaN(-INF), false},
      {"isnan(NAN)", mxIsNaN(NaN), true},
      {"isnan(-ONE)", mxIsNaN(-ONE), false},
      {"isnan(ZERO)", mxIsNaN(ZERO), false},
      {"isnan(ONE)", mxIsNaN(ONE), false},
      {"INF > ZERO", INF > ZERO, true},
      {"-INF < ZERO", -INF < ZERO, true},
      {"NAN <= ZERO", NaN <= ZERO, false},
      {"NAN >= ZERO", NaN >= ZERO, false},
      {"the engine's INF == INF", engineINF == INF, true},
      {"the engine's EPS == EPS", engineEPS == EPS, true},
      {"isnan(the engine's NAN)", mxIsNaN(kelvora::NaN), true},
  };
  bool allPassed = true;
  // A mismatch does not end the loop, so one run lists them all. The line shows the result found,
  // not the expected one: if NAN <= ZERO came out true, it ends in "NAN <= ZERO is TRUE".
  for (const Check& c : checks) {
    if (c.outcome == c.expected) continue;
    allPassed = false;
    mexPrintf("TEST FAILED: your program thinks that %s is %s\n", c.text,
              c.outcome ? "TRUE" : "FALSE");
  }
  if (allPassed) mexPrintf("All further floating-point tests were successful.\n");
  return allPassed;
}

}  // namespace kelvora
