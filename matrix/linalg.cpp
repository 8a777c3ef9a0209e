// Determinants by cofactor expansion, inverses by the adjugate, normalisation of lines.
#include <cmath>
#include <cstring>

#include "matrix/internal.h"
#include "runtime/errors.h"

namespace kelvora {

using namespace matrix_detail;

namespace {

inline double& At(matrix* m, int32_t row, int32_t column) {
  return m->data[static_cast<int64_t>(row) * m->step[0] + static_cast<int64_t>(column) * m->step[1]];
}

}  // namespace

double m_cofactor(matrix* m, uint16_t row, uint16_t column) {
  if (m == nullptr) Bug("m_cofactor() called with NULL matrix");
  if (m->nDims > 2) Bug("m_cofactor(): matrix must be two-dimensional");
  if (m->size[0] != m->size[1]) Bug("m_cofactor(): matrix must be square");
  int32_t n = m->size[0];
  if (row >= n || column >= n) Bug("m_cofactor(): indices exceed matrix dimensions");
  if (n == 0) return 0.0;
  if (m->data == nullptr) Bug("m_cofactor() called with unallocated matrix");
  if (n == 1) return 1.0;

  matrix* minor = m_new(M_ALLOCATE, 2, n - 1, n - 1);
  double* out = minor->data;
  SavedCursor cursor = SaveCursor(m);
  m_first(m);
  do {
    if (m->pos[0] != row && m->pos[1] != column) *out++ = *m_val(m);
  } while (m_next(m));
  RestoreCursor(m, cursor);
  double result = m_determinant(minor);
  m_free(minor);
  return result;
}

double m_determinant(matrix* m) {
  if (m == nullptr) Bug("m_determinant() called with NULL matrix");
  if (m->nDims > 2) Bug("m_determinant(): matrix must be two-dimensional");
  if (m->size[0] != m->size[1]) Bug("m_determinant(): matrix must be square");
  int32_t n = m->size[0];
  if (n == 0) return 0.0;
  if (m->data == nullptr) Bug("m_determinant() called with unallocated matrix");
  if (n == 1) return m->data[0];

  // Laplace expansion along the first row.
  double determinant = 0.0;
  for (int32_t j = 0; j < n; j++) {
    double sign = (j % 2 == 0) ? 1.0 : -1.0;
    determinant += sign * At(m, 0, j) * m_cofactor(m, 0, static_cast<uint16_t>(j));
  }
  return determinant;
}

matrix* m_inverse(matrix* result, matrix* m) {
  if (m == nullptr) Bug("m_inverse(): called with NULL matrix");
  if (m->nDims > 2 || m->size[0] != m->size[1])
    Bug("m_inverse(): input must be a square 2D matrix");
  int32_t n = m->size[0];
  if (result == nullptr) {
    result = m_new(M_ALLOCATE, 2, n, n);
    std::strcpy(result->format, m->format);
  }
  if (result->nDims > 2 || result->size[0] != n || result->size[1] != n)
    Bug("m_inverse(): dimensions of output matrix must match those of input");
  if (n > 0 && m->data == nullptr) Bug("m_inverse(): called with unallocated matrix");
  if (result->data == nullptr) m_allocate(result);
  if (n == 0) return result;

  SavedCursor inputCursor = SaveCursor(m);
  SavedCursor resultCursor = SaveCursor(result);
  // inverse = adjugate / determinant; the adjugate is the transposed matrix of signed
  // cofactors, and its first column expands the determinant along row 0.
  double determinant = 0.0;
  for (int32_t i = 0; i < n; i++) {
    for (int32_t j = 0; j < n; j++) {
      double sign = ((i + j) % 2 == 0) ? 1.0 : -1.0;
      At(result, j, i) = sign * m_cofactor(m, static_cast<uint16_t>(i), static_cast<uint16_t>(j));
      if (i == 0) determinant += At(m, 0, j) * At(result, j, 0);
    }
  }
  m_first(result);
  do {
    *m_val(result) /= determinant;
  } while (m_next(result));
  RestoreCursor(m, inputCursor);
  RestoreCursor(result, resultCursor);
  return result;
}

matrix* m_normalize(matrix* m, int16_t dim) {
  CheckDim(dim, "m_normalize(): dimension must be from 1 to %d");
  if (m == nullptr || !HasElements(m)) return m;
  // With dimension dim moved to the front each line is the run of the first index, and
  // setting that index to its last value makes m_next start the following line.
  int16_t nDims = m->nDims;
  m_swapdims(m, 1, dim);
  int32_t length = m->size[0];
  int32_t step = m->step[0];
  m_first(m);
  do {
    double* line = m_val(m);
    double sumOfSquares = 0.0;
    for (int32_t k = 0; k < length; k++) {
      double x = line[static_cast<int64_t>(k) * step];
      sumOfSquares += x * x;
    }
    double norm = std::sqrt(sumOfSquares);
    for (int32_t k = 0; k < length; k++) line[static_cast<int64_t>(k) * step] /= norm;
    m_setpos(m, 1, length - 1);
  } while (m_next(m));
  m_swapdims(m, 1, dim);
  m->nDims = nDims;
  m_first(m);
  return m;
}

}  // namespace kelvora
