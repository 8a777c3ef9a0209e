// A matrix holding a copy of a host array.
#include <cstring>

#include "matrix/internal.h"
#include "runtime/errors.h"

namespace kelvora {

matrix* mxArray2matrix(const mxArray* array, const char* name) {
  if (array == nullptr) return nullptr;
  mwSize nd = mxGetNumberOfDimensions(array);
  if (nd > static_cast<mwSize>(kMaxDims)) VekError("%s has too many dimensions", name);
  if (mxIsSparse(array) || !mxIsDouble(array)) VekError("%s must be a full double matrix", name);

  const mwSize* dims = mxGetDimensions(array);
  int32_t sizes[kMaxDims];
  int64_t mass = 1;
  for (mwSize d = 0; d < nd; d++) {
    // Element offsets are int32: a larger array could not be addressed.
    if (dims[d] > static_cast<mwSize>(INT32_MAX)) VekError("%s has too many elements", name);
    sizes[d] = static_cast<int32_t>(dims[d]);
    mass *= sizes[d];
    if (mass > INT32_MAX) VekError("%s has too many elements", name);
  }
  matrix* m = m_anew(M_ALLOCATE, static_cast<int16_t>(nd), nullptr, sizes);
  const double* source = mxGetPr(array);
  if (m->data != nullptr && source != nullptr)
    std::memcpy(m->data, source, static_cast<size_t>(mass) * sizeof(double));
  return m;
}

}  // namespace kelvora
