// The upper tail of the chi-square distribution.
#pragma once

namespace kelvora {

// P(X >= x) for X chi-square with df degrees of freedom (the regularised upper incomplete
// gamma function Q(df / 2, x / 2)); 1 for x <= 0, NaN for df <= 0 or NaN arguments.
double ChiSquareUpperTail(double x, double df);

}  // namespace kelvora
