// Matrix products, quadratic forms, diagonals and identities.
#include "matrix/internal.h"
#include "runtime/errors.h"

namespace kelvora {

using namespace matrix_detail;

// Computes products, quadratic forms, diagonals and identities into a matrix the caller passes or,
// when that is null, into a new one; either way it is returned. Misfit shapes raise a fault before
// any element is written. The product addresses its inputs through their steps, so slices work as
// factors, while the other operations walk cursors and leave those of their arguments moved. The
// quadratic form is built on the product.
matrix* m_mult(matrix* result, matrix* a, matrix* b) {
  if (a == nullptr || b == nullptr) Bug("m_mult() received one or more NULL matrices");
  if (a->data == nullptr || b->data == nullptr)
    Bug("m_mult() received one or more unallocated matrices");
  if (m_countdims(a) > 2 || m_countdims(b) > 2)
    Bug("m_mult() cannot multiply matrices of more than 2 dimensions");
  int32_t rows = a->size[0], inner = a->size[1], columns = b->size[1];
  if (inner != b->size[0]) Bug("m_mult(): inner dimensions of matrices must match");

  if (result != nullptr) {
    if (result->size[0] != rows || result->size[1] != columns || m_countdims(result) > 2)
      Bug("m_mult(): dimensions of pre-existing result matrix are incorrect");
    // A 1 x 1 matrix can have nDims 0 after m_swapdims; IsDefaultPacked then compares no step at
    // all, so step[0] is tested on its own.
    if (result->step[0] != 1 || !IsDefaultPacked(result))
      Bug("m_mult(): if a pre-existing result matrix is used, it must be packed in the default "
          "manner");
    if (result->data == nullptr) m_allocate(result);
  } else {
    result = m_new(M_ALLOCATE, 2, rows, columns);
  }
  if (result->data == nullptr) return result;

  double* out = result->data;
  // The result is filled in storage order, rows fastest: for 2 x 2 that is (0,0), (1,0), (0,1),
  // (1,1). This is why out can simply advance and why the result must be default-packed. The
  // result must not share data with a or b, which are still being read.
  for (int32_t i = 0; i < columns; i++) {
    for (int32_t j = 0; j < rows; j++) {
      double sum = 0.0;
      for (int32_t k = 0; k < inner; k++)
        sum += a->data[static_cast<int64_t>(j) * a->step[0] + static_cast<int64_t>(k) * a->step[1]] *
               b->data[static_cast<int64_t>(k) * b->step[0] + static_cast<int64_t>(i) * b->step[1]];
      *out++ = sum;
    }
  }
  return result;
}

matrix* m_hessian(matrix* result, matrix* v, matrix* h) {
  if (v == nullptr || h == nullptr) Bug("m_hessian(): received NULL input");
  if (v->nDims > 2 || h->nDims > 2) Bug("m_hessian(): inputs must be two-dimensional");
  if (h->size[0] != v->size[0]) Bug("m_hessian(): dimensions mismatch");
  if (h->size[0] != h->size[1]) Bug("m_hessian(): central matrix must be square");
  int32_t rows = v->size[0], columns = v->size[1];
  if (result != nullptr) {
    if (result->size[0] != 1) Bug("m_hessian(): output must have 1 row");
    if (result->size[1] != columns) Bug("m_hessian(): wrong number of output columns");
  } else {
    result = m_new(M_ALLOCATE, 2, 1, columns);
  }
  if (!HasElements(result)) return result;

  // v' H v for each column v, as the column sums of the elementwise product of H V and V.
  matrix* p = m_mult(nullptr, h, v);
  m_first(result);
  m_first(p);
  m_first(v);
  // The cursors of p and v move together, one column per pass, while that of result moves once per
  // column. With h = diag(2, 3) and v = (1, 2), p is (2, 6) and the sum is 2*1 + 6*2 = 14.
  for (int32_t i = 0; i < columns; i++) {
    *m_val(result) = 0.0;
    for (int32_t j = 0; j < rows; j++) {
      *m_val(result) += *m_val(p) * *m_val(v);
      m_next(p);
      m_next(v);
    }
    m_next(result);
  }
  m_free(p);
  return result;
}

matrix* m_diag(matrix* result, matrix* m) {
  if (m == nullptr) Bug("m_diag(): received NULL input");
  if (m->nDims > 2 || m->size[0] != m->size[1])
    Bug("m_diag(): input must be a square 2-dimensional matrix");
  int32_t n = m->size[0];
  if (n > 0 && m->data == nullptr) Bug("m_diag(): received unallocated input");
  if (result != nullptr) {
    // Only the element count matters, so a row or a column will do.
    if (m_mass(result) != n) Bug("m_diag(): output matrix has wrong number of elements");
    if (result->data == nullptr) m_allocate(result);
  } else {
    result = m_new(M_ALLOCATE, 1, n);
  }
  if (!m_first(result) || !m_first(m)) return result;
  do {
    *m_val(result) = *m_val(m);
  } while (m_next(result) && m_step(m, 1, 1) && m_step(m, 2, 1));
  // The source cursor went one row down and one column across per element, and the walk ended when
  // the result had no next element.
  return result;
}

matrix* m_identity(matrix* m, int32_t order) {
  if (m != nullptr) {
    if (m->nDims > 2 || m->size[0] != m->size[1])
      Bug("m_identity(): matrix must be square and two-dimensional");
    // The size of an existing matrix overrides the order argument.
    order = m->size[0];
  } else {
    m = m_new(nullptr, 2, order, order);
  }
  if (m->data != nullptr) {
    if (m_first(m)) {
      do {
        *m_val(m) = m->pos[0] == m->pos[1] ? 1.0 : 0.0;
      } while (m_next(m));
    }
  } else {
    // Only the diagonal is written on this path, so the zeros elsewhere have to come from the
    // newly allocated block.
    m_allocate(m);
    if (m->data != nullptr)
      for (int32_t i = 0; i < order; i++)
        m->data[static_cast<int64_t>(i) * m->step[0] + static_cast<int64_t>(i) * m->step[1]] = 1.0;
  }
  m_first(m);
  return m;
}

}  // namespace kelvora
