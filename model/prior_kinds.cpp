// The four kinds of prior: flat, raised cosine, beta and Gaussian. Densities are not
// normalised; 0 marks a forbidden value.
#include <cmath>
#include <cstdio>

#include "model/prior.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace kelvora {

// Answers all questions about a prior through one function per kind, with a mode code choosing
// between the density or its first two derivatives, the support ends, the argument count, an
// argument check, a name and a description. SetPrior asks for count_args, copies the values in,
// then runs check_args, which may reorder them in place; evaluate relies on that order.
// Derivatives are of the density itself, and DiffLogPrior and Diff2LogPrior turn them into
// derivatives of its log. Text answers land in this per-thread buffer and last until the next
// kind_name or describe call on the same thread.
thread_local char gPriorString[128] = "";

namespace {

constexpr double kPi = 3.141592653589793;

// Both ends belong to the range; a NaN counts as inside.
bool Outside(double x, double lower, double upper) { return x < lower || x > upper; }

// x < 0 asks for the lower end; x >= 0 or NaN for the upper one.
double BoundedSupport(const double* args, double x) { return x < 0.0 ? args[0] : args[1]; }

// The swap is made in the caller's array and so lasts: a prior set with (5, 1) is kept as (1, 5).
// Left reversed, Outside would be true for every number.
void SwapIfReversed(double* args) {
  if (args[0] > args[1]) {
    const double swap = args[0];
    args[0] = args[1];
    args[1] = swap;
  }
}

double KindName(const char* name) {
  std::snprintf(gPriorString, sizeof gPriorString, "%s", name);
  return 1.0;
}

// Being noreturn, it lets each prior function end its switch here without a value to return.
[[noreturn]] void UnknownMode(uint32_t mode) {
  Bug("unknown mode %d in Bayesian prior function", static_cast<int>(mode));
}

// u^a (1 - u)^b, with 0 log 0 taken as 0.
double BetaTerm(double a, double b, double u) {
  // A zero exponent drops its factor even at the ends: a = 0, b = 1, u = 0 gives exp(0) = 1.
  return std::exp(xlogy_vek(a, u) + xlogy_vek(b, 1.0 - u));
}

}  // namespace

double FlatPrior(uint32_t mode, double* args, double x, int16_t order) {
  switch (mode) {
    case evaluate:
      // Derivatives are 0 outside the range too. DiffLogPrior then yields 0 / 1 = 0 inside and 0 /
      // 0 = NaN outside.
      if (order != 0) return 0.0;
      return Outside(x, args[0], args[1]) ? 0.0 : 1.0;
    case support_limit:
      return BoundedSupport(args, x);
    case count_args:
      return 2.0;
    case check_args:
      // Infinite ends pass, unlike in the other kinds, so (0, inf) gives a one-sided constraint.
      if (detect_nan(args[0]) || detect_nan(args[1]))
        VekError("flat prior arguments cannot be NaN");
      SwapIfReversed(args);
      return 1.0;
    case kind_name:
      return KindName("flat");
    case describe:
      // The doubled percent sign leaves a plain %s in the buffer, which ReportPrior fills with the
      // label.
      std::snprintf(gPriorString, sizeof gPriorString, "%%s is constrained within [%lg, %lg]",
                    args[0], args[1]);
      return 1.0;
    default:
      UnknownMode(mode);
  }
}

double CosinePrior(uint32_t mode, double* args, double x, int16_t order) {
  switch (mode) {
    case evaluate: {
      if (Outside(x, args[0], args[1])) return 0.0;
      const double c = (args[0] + args[1]) / 2.0;
      // Scales the half-width to pi, so the density is 1 at the centre and 0 at both ends. For [0,
      // 4], c = 2 and k = pi / 2; x = 3 gives theta = pi / 2 and density 0.5.
      const double k = kPi / (args[1] - c);
      const double theta = k * (x - c);
      switch (order) {
        case 0:
          return 0.5 + 0.5 * std::cos(theta);
        case 1:
          return -0.5 * k * std::sin(theta);
        case 2:
          return -0.5 * k * k * std::cos(theta);
        default:
          return NaN;
      }
    }
    case support_limit:
      return BoundedSupport(args, x);
    case count_args:
      return 2.0;
    case check_args:
      if (detect_nan(args[0]) || detect_nan(args[1]))
        VekError("cosine prior arguments cannot be NaN");
      if (detect_inf(args[0]) || detect_inf(args[1]))
        VekError("cosine prior arguments cannot be infinite");
      SwapIfReversed(args);
      return 1.0;
    case kind_name:
      return KindName("raised cosine");
    case describe:
      std::snprintf(gPriorString, sizeof gPriorString,
                    "%%s is constrained using a raised cosine within [%lg, %lg]", args[0], args[1]);
      return 1.0;
    default:
      UnknownMode(mode);
  }
}

double BetaPrior(uint32_t mode, double* args, double x, int16_t order) {
  switch (mode) {
    case evaluate: {
      if (Outside(x, args[0], args[1])) return 0.0;
      // Maps [args[0], args[1]] onto u in [0, 1]; by the chain rule each derivative in x gains one
      // factor h.
      const double h = 1.0 / (args[1] - args[0]);
      const double u = (x - args[0]) * h;
      const double p = args[2];
      const double q = args[3];
      switch (order) {
        case 0:
          return BetaTerm(p - 1.0, q - 1.0, u);
        case 1:
          // Product rule on u^(p-1) (1-u)^(q-1). With range [0, 2], p = q = 2 and x = 0.5, h = 0.5
          // and u = 0.25, giving 0.5 (0.75 - 0.25) = 0.25.
          return h * ((p - 1.0) * BetaTerm(p - 2.0, q - 1.0, u) +
                      (1.0 - q) * BetaTerm(p - 1.0, q - 2.0, u));
        case 2:
          return h * h *
                 ((p - 1.0) * (p - 2.0) * BetaTerm(p - 3.0, q - 1.0, u) +
                  2.0 * (p - 1.0) * (1.0 - q) * BetaTerm(p - 2.0, q - 2.0, u) +
                  (1.0 - q) * (2.0 - q) * BetaTerm(p - 1.0, q - 3.0, u));
        default:
          return NaN;
      }
    }
    case support_limit:
      return BoundedSupport(args, x);
    case count_args:
      return 4.0;
    case check_args:
      for (int i = 0; i < 4; ++i) {
        if (detect_nan(args[i])) VekError("beta prior arguments cannot be NaN");
        if (detect_inf(args[i])) VekError("beta prior arguments cannot be infinite");
      }
      // Reorders the two bounds only; the shape parameters in args[2] and args[3] keep their
      // places.
      SwapIfReversed(args);
      if (args[2] <= 0.0 || args[3] <= 0.0) VekError("beta prior arguments 3 and 4 must be positive");
      return 1.0;
    case kind_name:
      return KindName("beta");
    case describe:
      std::snprintf(gPriorString, sizeof gPriorString,
                    "%%s is constrained within [%lg, %lg] using a beta function with params "
                    "(%lg, %lg)",
                    args[0], args[1], args[2], args[3]);
      return 1.0;
    default:
      UnknownMode(mode);
  }
}

double GaussianPrior(uint32_t mode, double* args, double x, int16_t order) {
  // Read before the mode is known, so args must hold two readable doubles even for count_args and
  // kind_name.
  const double m = args[0];
  const double sd = args[1];
  switch (mode) {
    case evaluate: {
      const double z = (x - m) / sd;
      const double g = std::exp(-0.5 * z * z);
      const double v = sd * sd;
      switch (order) {
        case 0:
          return g;
        case 1:
          return g * (m - x) / v;
        case 2:
          return g * ((m - x) * (m - x) - v) / (v * v);
        default:
          return NaN;
      }
    }
    case support_limit:
      // Here x is a multiplier, not just a sign: -1 gives m - 3 sd and 1 gives m + 3 sd. The
      // density itself has no cut-off.
      return m + 3.0 * sd * x;
    case count_args:
      return 2.0;
    case check_args:
      if (detect_nan(m) || detect_nan(sd)) VekError("Gaussian prior arguments cannot be NaN");
      if (detect_inf(m) || detect_inf(sd)) VekError("Gaussian prior arguments cannot be infinite");
      if (sd <= 0.0) VekError("standard deviation of Gaussian prior cannot be <= 0");
      return 1.0;
    case kind_name:
      return KindName("Gaussian");
    case describe:
      std::snprintf(gPriorString, sizeof gPriorString,
                    "%%s is constrained using a Gaussian prior with mean = %lg, std = %lg", m, sd);
      return 1.0;
    default:
      UnknownMode(mode);
  }
}

}  // namespace kelvora
