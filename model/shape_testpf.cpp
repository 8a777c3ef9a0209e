// Diagnostic listing of one shape: values, derivatives and inversions at fixed arguments.
#include "host/mex_api.h"
#include "model/shape.h"
#include "runtime/console.h"
#include "runtime/numeric.h"

namespace kelvora {
namespace {

// Prints a fixed series of evaluations of one shape, so that its formulas can be compared with one
// another. Arguments go in the order y, x, alpha, beta; the x in the printed labels is v, which
// fills the beta slot, and Q marks a slot given a filler 0. After the value of F come tables of
// derivatives, then inversions that should lead back to the arguments they started from.
struct CodeLabel {
  int16_t code;
  const char* label;
};

void Line(const char* label, double value) { mexPrintf("%s = %lg\n", label, value); }

}  // namespace

void TestPF(ShapeFunction f, double v) {
  _ReportCString("FunctionName(f)", FunctionName(f));
  Line("f(Q, 3, 4, x, solve, F)", f(0, 3, 4, v, solve, F));

  // The mixed derivative is requested in both orders, and the two lines should agree.
  const CodeLabel derivatives[] = {
      {X, "f(Q, 3, 4, x, derivative, X)"},
      {ALPHA, "f(Q, 3, 4, x, derivative, ALPHA)"},
      {BETA, "f(Q, 3, 4, x, derivative, BETA)"},
      {wrt_both(ALPHA, ALPHA), "f(Q, 3, 4, x, derivative, wrt_both(ALPHA, ALPHA))"},
      {wrt_both(ALPHA, BETA), "f(Q, 3, 4, x, derivative, wrt_both(ALPHA, BETA))"},
      {wrt_both(BETA, ALPHA), "f(Q, 3, 4, x, derivative, wrt_both(BETA, ALPHA))"},
      {wrt_both(BETA, BETA), "f(Q, 3, 4, x, derivative, wrt_both(BETA, BETA))"},
  };
  for (const CodeLabel& d : derivatives) Line(d.label, f(0, 3, 4, v, derivative, d.code));

  const CodeLabel thresholds[] = {
      {ALPHA, "f(0.7, Q, 4, x, threshold_derivative, ALPHA)"},
      {BETA, "f(0.7, Q, 4, x, threshold_derivative, BETA)"},
      {wrt_both(ALPHA, ALPHA), "f(0.7, Q, 4, x, threshold_derivative, wrt_both(ALPHA, ALPHA))"},
      {wrt_both(ALPHA, BETA), "f(0.7, Q, 4, x, threshold_derivative, wrt_both(ALPHA, BETA))"},
      {wrt_both(BETA, ALPHA), "f(0.7, Q, 4, x, threshold_derivative, wrt_both(BETA, ALPHA))"},
      {wrt_both(BETA, BETA), "f(0.7, Q, 4, x, threshold_derivative, wrt_both(BETA, BETA))"},
  };
  // For the logistic, the ALPHA line is 1 and the BETA line is log(0.7 / 0.3), about 0.847,
  // whatever v is.
  for (const CodeLabel& d : thresholds) Line(d.label, f(0.7, 0, 4, v, threshold_derivative, d.code));

  const CodeLabel slopes[] = {
      {ALPHA, "f(0.7, Q, 4, x, slope_derivative, ALPHA)"},
      {BETA, "f(0.7, Q, 4, x, slope_derivative, BETA)"},
      {wrt_both(ALPHA, ALPHA), "f(0.7, Q, 4, x, slope_derivative, wrt_both(ALPHA, ALPHA))"},
      {wrt_both(ALPHA, BETA), "f(0.7, Q, 4, x, slope_derivative, wrt_both(ALPHA, BETA))"},
      {wrt_both(BETA, ALPHA), "f(0.7, Q, 4, x, slope_derivative, wrt_both(BETA, ALPHA))"},
      {wrt_both(BETA, BETA), "f(0.7, Q, 4, x, slope_derivative, wrt_both(BETA, BETA))"},
  };
  for (const CodeLabel& d : slopes) Line(d.label, f(0.7, 0, 4, v, slope_derivative, d.code));

  // This y feeds the inversions below, which should return x = 3, alpha = 4 and beta = v. For the
  // logistic with v = 1, y is about 0.269 and its log odds are -1, so X gives 4 - 1 = 3.
  const double y = f(0, 3, 4, v, solve, F);
  Line("y = f(Q, 3, 4, x, solve, F)", y);
  Line("f(y, Q, 4, x, solve, X)", f(y, 0, 4, v, solve, X));
  Line("f(0.7, NAN, 4, x, solve, DFDX)", f(0.7, NaN, 4, v, solve, DFDX));
  Line("f(y, 3, Q, x, solve, ALPHA)", f(y, 3, 0, v, solve, ALPHA));
  Line("f(y, 3, 4, Q, solve, BETA)", f(y, 3, 4, 0, solve, BETA));

  // Here the alpha and beta slots carry a threshold of 3 and a slope of 4 at level 0.5. The
  // logistic gives b = 0.25 / 4 = 0.0625 and a = 3, and the two lines below should recover 3 and
  // 4.
  const double b = f(0.5, 0, 3, 4, solve, GET_BETA);
  const double a = f(0.5, 0, 3, 4, solve, GET_ALPHA);
  Line("inv_prob(f, get_alpha(f, 3, 4, 0.5), get_beta(f, 3, 4, 0.5), 0.5)",
       f(0.5, 0, a, b, solve, X));
  Line("slope(f, get_alpha(f, 3, 4, 0.5), get_beta(f, 3, 4, 0.5), 0.5)",
       f(0.5, 0, a, b, solve, DFDX));
  Line("x", v);
}

}  // namespace kelvora
