// Uniform range checks for numeric option values.
#include <cmath>

#include "host/mex_api.h"
#include "runtime/errors.h"

namespace kelvora {

double CheckValue(double value, const char* name, double minimum, double maximum,
                  bool mustBeWhole, bool mustBeFinite, bool mustNotBeNaN) {
  if (mustBeFinite && mxIsInf(value)) VekError("%s must be finite", name);
  if (mustNotBeNaN && mxIsNaN(value)) VekError("%s cannot be NaN", name);
  // A NaN differs from its floor, so it is never a whole number.
  if (mustBeWhole && value != std::floor(value)) VekError("%s must be a whole number", name);
  // NaN passes both bounds: comparisons with it are false.
  if (value < minimum) VekError("%s cannot be less than %lg", name, minimum);
  if (value > maximum) VekError("%s cannot be greater than %lg", name, maximum);
  return value;
}

}  // namespace kelvora
