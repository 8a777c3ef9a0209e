// The n-dimensional matrix of doubles: cursor, strides, views, the list of live matrices,
// and write-back of results when a matrix is released.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/mex_api.h"

namespace kelvora {

constexpr int16_t kMaxDims = 10;

struct matrix {
  matrix* next;          // next older live matrix
  matrix* prev;          // next newer live matrix (null for the newest)
  int16_t nDims;
  int32_t size[kMaxDims];
  int32_t pos[kMaxDims];
  int32_t step[kMaxDims];
  int32_t offset;        // sum of pos * step: the element at the cursor is data[offset]
  double* data;          // null: not allocated
  char* outputName;      // workspace target written when the matrix is freed
  char* title;
  bool ownsData;
  int16_t outputArg;     // output argument (from 1) that receives the values; 0 for none
  char writeMode[4];     // "w" replace, "a" append rows
  char format[13];       // printf format of one value, default "%lg"
};

extern thread_local constinit matrix* M_LAST;

// Passed as the data argument of m_new / m_anew to ask for allocation at once.
inline double* const M_ALLOCATE = reinterpret_cast<double*>(static_cast<intptr_t>(-1));
// The marker that introduces (step, size) pairs in m_new's variable arguments.
constexpr int32_t M_STEPS = -1;

// Construction and release.
void m_init();
matrix* m_new(double* data, int n, ...);  // n sizes, or M_STEPS then n (step, size) pairs
matrix* m_anew(double* data, int16_t n, const int32_t* steps, const int32_t* sizes);
matrix* m_allocate(matrix* m);
void m_free(matrix* m);
matrix* m_clear();

// Shape.
matrix* m_setsize(matrix* m, int n, ...);
matrix* m_asetsize(matrix* m, int16_t n, const int32_t* sizes);
matrix* m_asetsteps(matrix* m, const int32_t* steps);
int32_t m_getsize(const matrix* m, int16_t dim);
int32_t m_getstep(const matrix* m, int16_t dim);
int16_t m_countdims(const matrix* m);
int32_t m_mass(const matrix* m);
matrix* m_swapdims(matrix* m, int16_t dim1, int16_t dim2);

// Position.
bool m_first(matrix* m);
bool m_next(matrix* m);
bool m_step(matrix* m, int16_t dim, int32_t distance);
bool m_setpos(matrix* m, int16_t dim, int32_t index);
int32_t m_getpos(const matrix* m, int16_t dim);
bool m_setpoint(matrix* m, ...);
bool m_asetpoint(matrix* m, const int32_t* indices);
int32_t* m_getpoint(const matrix* m, int32_t* out);
double* m_addr(matrix* m, int16_t dim, int32_t index);
inline double* m_val(matrix* m) { return m->data + m->offset; }  // element at the cursor

// Views.
matrix* m_slice(matrix* parent, int n, ...);
matrix* m_aslice(matrix* parent, int16_t n, const int32_t* sizes);
void m_moveslice(matrix* slice, const matrix* parent, int16_t dim, int32_t count);

// Output.
// Names that a scientist writes to switch a result off rather than to name a variable: "",
// "null", "false" (any case) and "0".
bool IsNoOutputName(const char* name);

// Operations and linear algebra.
matrix* m_copy(matrix* destination, matrix* source);
double* m_sortvals(double* out, matrix* m);
matrix* m_mult(matrix* result, matrix* a, matrix* b);
matrix* m_hessian(matrix* result, matrix* v, matrix* h);
matrix* m_diag(matrix* result, matrix* m);
matrix* m_identity(matrix* m, int32_t order);
double m_determinant(matrix* m);
double m_cofactor(matrix* m, uint16_t row, uint16_t column);
// Below this reciprocal condition number (of the matrix scaled to a unit diagonal, 1-norm) a
// matrix counts as singular: its inverse would carry no digit worth reading.
constexpr double kNearSingular = 1e-10;
// The inverse of square m into result (allocated to its size), by LU factorisation with
// partial pivoting of m scaled to a unit diagonal; all NaN where m is singular or nearly so.
// Returns the reciprocal condition number: 0 for a singular matrix, below kNearSingular for a
// nearly singular one.
double m_invert(matrix* result, matrix* m);
// The same into a new matrix when result is null; returns result.
matrix* m_inverse(matrix* result, matrix* m);
matrix* m_normalize(matrix* m, int16_t dim);
int m_report(FILE* stream, matrix* m, const char* separator, const char* lineEnd);

}  // namespace kelvora
