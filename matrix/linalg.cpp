// Determinants by cofactor expansion, inverses by LU factorisation, normalisation of lines.
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "matrix/internal.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"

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

double m_invert(matrix* result, matrix* m) {
  if (m == nullptr) Bug("m_inverse(): called with NULL matrix");
  if (m->nDims > 2 || m->size[0] != m->size[1])
    Bug("m_inverse(): input must be a square 2D matrix");
  const int32_t n = m->size[0];
  if (result == nullptr) Bug("m_inverse(): called with NULL result");
  if (result->nDims > 2 || result->size[0] != n || result->size[1] != n)
    Bug("m_inverse(): dimensions of output matrix must match those of input");
  if (n > 0 && m->data == nullptr) Bug("m_inverse(): called with unallocated matrix");
  if (result->data == nullptr) m_allocate(result);
  if (n == 0) return 1.0;

  // S = D A D with D = |diag A|^-1/2 (1 where the diagonal is 0), so that the condition of S
  // does not depend on the units of the rows and columns; A^-1 = D S^-1 D.
  // Small matrices (a Fisher information is 4 x 4) are worked on the stack: an inverse taken
  // on a helper thread then takes nothing from the heap.
  constexpr int32_t kSmall = 8;
  double stack[kSmall * (2 * kSmall + 2)];
  int32_t stackOrder[kSmall];
  std::vector<double> heap;
  std::vector<int32_t> heapOrder;
  if (n > kSmall) {
    heap.resize(static_cast<size_t>(n) * (2 * n + 2));
    heapOrder.resize(n);
  }
  double* d = n > kSmall ? heap.data() : stack;
  double* S = d + n;
  double* inverse = S + static_cast<size_t>(n) * n;
  double* x = inverse + static_cast<size_t>(n) * n;
  int32_t* order = n > kSmall ? heapOrder.data() : stackOrder;
  for (int32_t i = 0; i < n; i++) {
    const double diagonal = std::fabs(At(m, i, i));
    d[i] = diagonal > 0.0 && std::isfinite(diagonal) ? 1.0 / std::sqrt(diagonal) : 1.0;
  }
  double norm = 0.0;  // the 1-norm of S: its largest column sum
  for (int32_t j = 0; j < n; j++) {
    double column = 0.0;
    for (int32_t i = 0; i < n; i++) {
      S[i * n + j] = d[i] * At(m, i, j) * d[j];
      column += std::fabs(S[i * n + j]);
    }
    norm = std::fmax(norm, column);
  }
  // LU with partial pivoting, then S^-1 column by column.
  for (int32_t i = 0; i < n; i++) order[i] = i;
  bool singular = !(norm > 0.0) || !std::isfinite(norm);
  for (int32_t k = 0; k < n && !singular; k++) {
    int32_t pivot = k;
    for (int32_t i = k + 1; i < n; i++)
      if (std::fabs(S[i * n + k]) > std::fabs(S[pivot * n + k])) pivot = i;
    if (!(std::fabs(S[pivot * n + k]) > 0.0)) {
      singular = true;
      break;
    }
    if (pivot != k) {
      for (int32_t j = 0; j < n; j++) std::swap(S[k * n + j], S[pivot * n + j]);
      std::swap(order[k], order[pivot]);
    }
    for (int32_t i = k + 1; i < n; i++) {
      const double f = S[i * n + k] / S[k * n + k];
      S[i * n + k] = f;
      for (int32_t j = k + 1; j < n; j++) S[i * n + j] -= f * S[k * n + j];
    }
  }
  double inverseNorm = 0.0;
  for (int32_t c = 0; c < n && !singular; c++) {
    for (int32_t i = 0; i < n; i++) {  // L y = P e_c
      double v = order[i] == c ? 1.0 : 0.0;
      for (int32_t k = 0; k < i; k++) v -= S[i * n + k] * x[k];
      x[i] = v;
    }
    double column = 0.0;
    for (int32_t i = n; i-- > 0;) {  // U x = y
      double v = x[i];
      for (int32_t k = i + 1; k < n; k++) v -= S[i * n + k] * x[k];
      x[i] = v / S[i * n + i];
      column += std::fabs(x[i]);
    }
    inverseNorm = std::fmax(inverseNorm, column);
    for (int32_t i = 0; i < n; i++) inverse[i * n + c] = x[i];
  }
  const double rcond = singular ? 0.0 : 1.0 / (norm * inverseNorm);
  const bool usable = rcond >= kNearSingular;  // a NaN condition is not usable either
  // The inverse of a symmetric matrix is symmetric: its two halves are averaged, which the
  // elimination leaves a rounding apart.
  bool symmetric = true;
  for (int32_t i = 0; i < n && symmetric; i++)
    for (int32_t j = 0; j < i && symmetric; j++) symmetric = At(m, i, j) == At(m, j, i);
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = 0; j < n; j++) {
      const double x = symmetric ? 0.5 * (inverse[i * n + j] + inverse[j * n + i])
                                 : inverse[i * n + j];
      At(result, i, j) = usable ? d[i] * x * d[j] : NaN;
    }
  return rcond;
}

matrix* m_inverse(matrix* result, matrix* m) {
  if (m == nullptr) Bug("m_inverse(): called with NULL matrix");
  if (m->nDims > 2 || m->size[0] != m->size[1])
    Bug("m_inverse(): input must be a square 2D matrix");
  const int32_t n = m->size[0];
  if (result == nullptr) {
    result = m_new(M_ALLOCATE, 2, n, n);
    std::strcpy(result->format, m->format);
  }
  m_invert(result, m);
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
