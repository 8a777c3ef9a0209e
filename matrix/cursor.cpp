// The cursor: position changes, the odometer walk and element addresses.
#include <cstdarg>

#include "matrix/internal.h"
#include "runtime/registry.h"

namespace kelvora {

using namespace matrix_detail;

namespace {

// Stores index i (any integer) in dimension d reduced modulo its size, keeping offset in step.
void MoveTo(matrix* m, int d, int64_t i) {
  int64_t s = m->size[d];
  int64_t stored = 0;
  if (s != 0) {
    // The % operator keeps the sign of i: for size 3, -1 % 3 is -1, and adding 3 gives 2, the last
    // index.
    stored = i % s;
    if (stored < 0) stored += s;
  }
  // offset is the sum of pos times step over the dimensions, so only this dimension's change is
  // added. Moving from 0 to 2 with step 4 adds 8.
  m->offset += static_cast<int32_t>((stored - m->pos[d]) * m->step[d]);
  m->pos[d] = static_cast<int32_t>(stored);
}

// The shared rule of m_setpos and m_setpoint: -s <= i < 0 counts from the end.
bool SetPos(matrix* m, int d, int32_t index) {
  int64_t s = m->size[d];
  bool inside = index < s && index >= -s;
  MoveTo(m, d, index);
  // The cursor has moved even when the result is false: index 5 in a dimension of size 4 lands on
  // 1.
  return inside && m->data != nullptr;
}

bool Step(matrix* m, int d, int32_t distance) {
  int64_t i = static_cast<int64_t>(m->pos[d]) + distance;
  // Judged before the wrap, so stepping past the last index returns false with the position back
  // at 0; m_next uses that as its carry.
  bool inside = i >= 0 && i < m->size[d];
  MoveTo(m, d, i);
  return inside && m->data != nullptr;
}

}  // namespace

bool m_first(matrix* m) {
  if (m == nullptr) return false;
  for (int d = 0; d < kMaxDims; d++) m->pos[d] = 0;
  m->offset = 0;
  return HasElements(m);
}

bool m_next(matrix* m) {
  if (m == nullptr) return false;
  // The first dimension runs fastest. In a 2 x 3 matrix, (1,0) goes to (0,1), and (1,2) wraps to
  // (0,0) and returns false. With nDims 0 it returns false at once, so a do-while walk visits the
  // single element once.
  for (int d = 0; d < m->nDims; d++)
    if (Step(m, d, 1)) return true;
  return false;
}

bool m_step(matrix* m, int16_t dim, int32_t distance) {
  if (m == nullptr) return false;
  CheckDim(dim, "dimension argument to m_step() must be from 1 to %d");
  return Step(m, dim - 1, distance);
}

bool m_setpos(matrix* m, int16_t dim, int32_t index) {
  if (m == nullptr) return false;
  CheckDim(dim, "dimension argument to m_setpos() must be from 1 to %d");
  return SetPos(m, dim - 1, index);
}

int32_t m_getpos(const matrix* m, int16_t dim) {
  if (m == nullptr) return 0;
  CheckDim(dim, "dimension argument to m_getpos() must be from 1 to %d");
  return m->pos[dim - 1];
}

bool m_asetpoint(matrix* m, const int32_t* indices) {
  if (m == nullptr) return false;
  bool inside = true;
  // Every dimension is set even after one was outside, and those beyond nDims go to 0, so indices
  // needs only nDims entries.
  for (int d = 0; d < kMaxDims; d++)
    if (!SetPos(m, d, d < m->nDims ? indices[d] : 0)) inside = false;
  return inside;
}

bool m_setpoint(matrix* m, ...) {
  if (m == nullptr) return false;
  int32_t indices[kMaxDims];
  va_list ap;
  va_start(ap, m);
  for (int d = 0; d < m->nDims; d++) indices[d] = va_arg(ap, int);
  va_end(ap);
  return m_asetpoint(m, indices);
}

int32_t* m_getpoint(const matrix* m, int32_t* out) {
  if (m == nullptr) return nullptr;
  // A given out must hold kMaxDims entries, not just nDims.
  if (out == nullptr) out = New<int32_t>(kMaxDims);
  for (int d = 0; d < kMaxDims; d++) out[d] = m->pos[d];
  return out;
}

// Gives the address of the element at index in dim, with the other dimensions taken from the
// cursor, which stays put. An index out of range wraps: for size 5, -7 becomes -2 and then 3.
double* m_addr(matrix* m, int16_t dim, int32_t index) {
  if (m == nullptr) return nullptr;
  CheckDim(dim, "dimension argument to m_addr() must be from 1 to %d");
  int d = dim - 1;
  int64_t s = m->size[d];
  if (m->data == nullptr || s == 0) return nullptr;
  int64_t i = index;
  if (i < 0) i += s;
  i %= s;
  if (i < 0) i += s;
  return m->data + m->offset + (i - m->pos[d]) * m->step[d];
}

}  // namespace kelvora
