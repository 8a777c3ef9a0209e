// Setting, reporting and differentiating one prior.
#include <cmath>
#include <cstring>

#include "runtime/console.h"
#include "model/prior.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {
namespace {

// The prior functions take a writable argument array; only check_args writes to it.
double Call(const Prior* prior, uint32_t mode, double x, int16_t order) {
  double args[5];
  std::memcpy(args, prior->args, sizeof args);
  return prior->fn(mode, args, x, order);
}

}  // namespace

void SetPrior(Prior* prior, PriorFunction fn, uint16_t n, const double* values) {
  prior->fn = fn;
  if (fn == nullptr) return;
  const auto expected = static_cast<uint16_t>(std::lround(fn(count_args, prior->args, 0.0, 0)));
  if (n != expected) {
    fn(kind_name, prior->args, 0.0, 0);
    VekError("%s prior takes %hu numerical arguments - received %hu", gPriorString, expected, n);
  }
  CopyVals(prior->args, values, n, sizeof(double));
  fn(check_args, prior->args, 0.0, 0);
}

int ReportPrior(const char* label, const Prior* prior) {
  if (prior == nullptr || prior->fn == nullptr) return 0;
  Call(prior, describe, 0.0, 0);
  // The description is a format whose only conversion is the %s for the label.
  return ConsolePrintf(gPriorString, label);
}

double DiffLogPrior(double x, double a, const Prior* prior) {
  if (prior == nullptr || prior->fn == nullptr) return 0.0;
  return a * Call(prior, evaluate, x, 1) / Call(prior, evaluate, x, 0);
}

double Diff2LogPrior(double x, double a, double b, double c, const Prior* prior) {
  if (prior == nullptr || prior->fn == nullptr) return 0.0;
  const double p = Call(prior, evaluate, x, 0);
  if (p == 0.0) return NaN;
  const double p1 = Call(prior, evaluate, x, 1);
  const double p2 = Call(prior, evaluate, x, 2);
  // d2 log p(q) / da db = (q_a q_b (p'' - p'^2 / p) + p' q_ab) / p
  return (a * b * (p2 - p1 * p1 / p) + p1 * c) / p;
}

}  // namespace kelvora
