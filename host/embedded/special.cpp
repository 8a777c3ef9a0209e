// The host's special values, as IEEE 754 doubles.
#include <cmath>
#include <limits>

#include "host/embedded/host_api.h"

double mxGetInf(void) { return std::numeric_limits<double>::infinity(); }
double mxGetNaN(void) { return std::numeric_limits<double>::quiet_NaN(); }
// The gap between 1 and the next larger double, 2^-52 or about 2.2e-16, not the smallest positive
// double.
double mxGetEps(void) { return std::numeric_limits<double>::epsilon(); }
bool mxIsNaN(double x) { return std::isnan(x); }
bool mxIsInf(double x) { return std::isinf(x); }
