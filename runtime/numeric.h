// Special values, error function and its inverse, guarded logarithms, number reading,
// sorting, median, correlation and regression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace kelvora {

// The IEEE special values, which every host uses too (the self test checks that it does).
// NaN is spelled so because NAN is a C library macro.
inline constexpr double INF = std::numeric_limits<double>::infinity();
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double EPS = std::numeric_limits<double>::epsilon();

double erf(double x);
double erf_inv(double y);
double cg(double x);
double cg_inv(double p);
double log_vek(double x);
double xlogy_vek(double x, double y);
bool detect_inf(double x);
bool detect_nan(double x);

// Decodes a quantity code: a single code gives lo = hi = code and false; a pair code
// (0x8000 + 256 a + b) gives the two codes sorted and true.
bool DoubleDiff(int16_t code, int16_t* lo, int16_t* hi);

int dcmp(const void* a, const void* b);  // ascending, NaNs last

// The order of dcmp as a stable sort: ascending, NaNs last, values that compare equal (0 and
// -0, NaNs) in their original order, as qsort's merge sort leaves them. The comparison is
// inlined, which qsort's callback is not.
void SortAscending(double* values, size_t n);

// Sorts keys ascending and moves the k - 1 companion arrays (double*) that follow with them.
// Equal keys end in the order an exchange sort (not stable) leaves them; the order is found
// in O(n log n) time for keys with moderate runs of equals.
void SortDoubles(uint16_t k, uint16_t n, double* keys, ...);
double median(uint16_t n, const double* values);
double improved_strtod(const char* text, char** end);
double CorrelationCoefficient(int32_t n, const double* x, const double* y);
void WeightedLinearRegression(int32_t n, const double* x, const double* y, const double* w,
                              double* slope, double* intercept);

}  // namespace kelvora
