// Release of a matrix, which is also how a named or numbered result reaches the host.
#include <strings.h>

#include <cstring>

#include "bridge/bridge.h"
#include "matrix/internal.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora {

using namespace matrix_detail;

bool IsNoOutputName(const char* name) {
  return name[0] == '\0' || strcasecmp(name, "null") == 0 || strcasecmp(name, "false") == 0 ||
         strcmp(name, "0") == 0;
}

namespace {

// Dimension list of the host array: nDims entries, at least 2 (the host has no vectors).
mwSize HostDims(const matrix* m, mwSize* dims, bool zero) {
  mwSize nd = m->nDims < 2 ? 2 : static_cast<mwSize>(m->nDims);
  for (mwSize d = 0; d < nd; d++) dims[d] = zero ? 0 : static_cast<mwSize>(m->size[d]);
  return nd;
}

// Builds the host array for m, or returns null after writing a packed copy out instead.
mxArray* HostArrayFor(matrix* m) {
  // Running product of the sizes while the steps follow the default packing: the mass if the
  // whole matrix is packed, else the size of the packed leading part.
  int64_t product = 1;
  bool packed = true;
  for (int d = 0; d < kMaxDims; d++) {
    if (d < m->nDims && m->step[d] != product) {
      packed = false;
      break;
    }
    product *= m->size[d];
  }

  mwSize dims[kMaxDims];
  if (product == 0 || m->data == nullptr) {
    mxArray* array = mxCreateDoubleMatrix(0, 0, mxREAL);
    mwSize nd = HostDims(m, dims, m->data == nullptr);
    mxSetDimensions(array, dims, nd);
    if (m->outputName != nullptr && std::strcmp(m->writeMode, "a") == 0)
      VekWarning("no data were available for concatenation with %s", m->outputName);
    return array;
  }

  if (!m->ownsData || !packed) {
    // Views and foreign blocks (the host's own arrays among them) are never handed over.
    matrix* copy = m_copy(nullptr, m);
    copy->outputName = m->outputName;
    copy->outputArg = m->outputArg;
    std::strcpy(copy->writeMode, m->writeMode);
    m->outputName = nullptr;
    m->outputArg = 0;
    m_free(copy);
    return nullptr;
  }

  mxArray* array = mxCreateDoubleMatrix(1, 1, mxREAL);
  mxFree(mxGetPr(array));
  mxSetPr(array, m->data);
  mwSize nd = HostDims(m, dims, false);
  mxSetDimensions(array, dims, nd);
  ProtectBlock(m->data);
  m->ownsData = false;
  return array;
}

void WriteOut(matrix* m) {
  mxArray* array = HostArrayFor(m);
  if (array == nullptr) return;
  if (m->outputName != nullptr)
    mexWriteToWorkspace(array, m->outputName, std::strcmp(m->writeMode, "a") == 0);
  // An output slot the caller did not ask for leaves the array with us to destroy.
  if (m->outputArg <= 0 ||
      mexAddArrayToOutputList(array, static_cast<uint16_t>(m->outputArg)) == 0)
    mxDestroyArray(array);
}

}  // namespace

void m_free(matrix* m) {
  if (m == nullptr) return;
  if (m->outputName != nullptr && IsNoOutputName(m->outputName)) {
    Destroy(m->outputName);
    m->outputName = nullptr;
  }
  if (m->outputName != nullptr || m->outputArg != 0) WriteOut(m);

  Destroy(m->outputName);
  Destroy(m->title);
  if (m->ownsData) Destroy(m->data);

  if (m->prev != nullptr) m->prev->next = m->next;
  if (m->next != nullptr) m->next->prev = m->prev;
  if (M_LAST == m) M_LAST = m->next;
  Destroy(m);
}

}  // namespace kelvora
