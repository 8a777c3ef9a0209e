// Guarded logarithms, special-value tests and quantity codes.
#include <cmath>

#include "runtime/numeric.h"

namespace kelvora {

double log_vek(double x) {
  if (x < 0.0) return NaN;
  if (x == 0.0) return -INF;
  return std::log(x);
}

// A zero count contributes nothing to a likelihood sum, whatever the probability.
double xlogy_vek(double x, double y) {
  if (y < 0.0) return NaN;
  if (x == 0.0) return 0.0;
  if (y == 0.0) return -INF;
  return x * std::log(y);
}

// Only the infinities survive a division by 1000 unchanged.
bool detect_inf(double x) {
  if (x == 0.0 || detect_nan(x)) return false;
  return x == x / 1000.0;
}

bool detect_nan(double x) { return !(x > 0.0) && !(x < 0.0) && !(x == 0.0); }

bool DoubleDiff(int16_t code, int16_t* lo, int16_t* hi) {
  uint16_t bits = static_cast<uint16_t>(code);
  if ((bits & 0x8000) == 0) {
    *lo = *hi = code;
    return false;
  }
  int16_t a = static_cast<int16_t>((bits >> 8) & 0x7F);
  int16_t b = static_cast<int16_t>(bits & 0x7F);
  *lo = a < b ? a : b;
  *hi = a < b ? b : a;
  return true;
}

int dcmp(const void* a, const void* b) {
  double x = *static_cast<const double*>(a);
  double y = *static_cast<const double*>(b);
  if (detect_nan(x)) return detect_nan(y) ? 0 : 1;
  if (detect_nan(y)) return -1;
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;
}

}  // namespace kelvora
