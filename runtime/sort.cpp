// Exchange sort of a key array that carries companion arrays along, the stable ascending
// sort, and the median.
#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {

void SortDoubles(uint16_t k, uint16_t n, double* keys, ...) {
  if (k == 0 || n <= 1 || keys == nullptr) return;
  double** companions = nullptr;
  if (k > 1) {
    companions = New<double*>(k - 1u);
    va_list args;
    va_start(args, keys);
    for (uint16_t c = 0; c + 1u < k; c++) companions[c] = va_arg(args, double*);
    va_end(args);
  }
  // keys[0 .. i-1] stay sorted. An out-of-order key x at i is exchanged with the first key
  // of the sorted run above x; the displaced key is examined again at i. Exchanging rather
  // than shifting keeps the companions aligned with cheap swaps, at the price of stability.
  uint16_t i = 1;
  while (i < n) {
    if (keys[i - 1] > keys[i]) {
      double x = keys[i];
      uint16_t j = i - 1;
      while (j > 0 && keys[j - 1] > x) j--;
      keys[i] = keys[j];
      keys[j] = x;
      for (uint16_t c = 0; c + 1u < k; c++) {
        double* a = companions[c];
        double t = a[i];
        a[i] = a[j];
        a[j] = t;
      }
    } else {
      i++;
    }
  }
  Destroy(companions);
}

void SortAscending(double* values, size_t n) {
  // x before y exactly when dcmp(x, y) < 0: a number before a NaN, NaNs tied.
  std::stable_sort(values, values + n, [](double x, double y) {
    if (x != x) return false;
    if (y != y) return true;
    return x < y;
  });
}

double median(uint16_t n, const double* values) {
  if (n == 0 || values == nullptr) return NaN;
  double* copy = static_cast<double*>(CopyVals(nullptr, values, n, sizeof(double)));
  SortDoubles(1, n, copy);
  double m = (n - 1) * 0.5;
  double result = 0.5 * (copy[static_cast<size_t>(std::floor(m))] +
                         copy[static_cast<size_t>(std::ceil(m))]);
  Destroy(copy);
  return result;
}

}  // namespace kelvora
