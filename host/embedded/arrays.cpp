// Host arrays: real doubles of any number of dimensions, one-row character arrays and 1 x 1
// structs with named fields.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "host/embedded/detail.h"
#include "host/embedded/embedded.h"

namespace kelvora::embedded::detail {

namespace {

std::unordered_set<const mxArray*>& Live() {
  thread_local std::unordered_set<const mxArray*> live;
  return live;
}

void Destroy(mxArray* a) {
  for (auto& field : a->fields) Destroy(field.second);
  ReleaseArrayData(a);
  Live().erase(a);
  delete a;
}

// The host keeps at least two dimensions and drops trailing singleton ones beyond them.
std::vector<mwSize> Normalized(std::vector<mwSize> dims) {
  while (dims.size() < 2) dims.push_back(1);
  while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
  return dims;
}

}  // namespace

size_t NumberOfElements(const std::vector<mwSize>& dims) {
  size_t n = 1;
  for (mwSize d : dims) n = (d != 0 && n > SIZE_MAX / d) ? SIZE_MAX : n * d;
  return n;
}

std::string DimsText(const std::vector<mwSize>& dims) {
  std::string s;
  for (size_t i = 0; i < dims.size(); ++i) s += (i ? "x" : "") + std::to_string(dims[i]);
  return s;
}

mxArray* NewArray(mxArray::Kind kind, std::vector<mwSize> dims) {
  auto* a = new mxArray;
  a->kind = kind;
  a->dims = Normalized(std::move(dims));
  a->depth = CallDepth();
  Live().insert(a);
  if (kind == mxArray::Kind::Double) {
    const size_t n = NumberOfElements(a->dims);
    if (n != 0) {
      a->pr = n > SIZE_MAX / sizeof(double) ? nullptr : NewArrayData(a, n);
      if (a->pr == nullptr) {
        Destroy(a);
        mexErrMsgTxt("Out of memory: cannot create an array that large");
      }
    }
  }
  return a;
}

mxArray* CopyArray(const mxArray* a) {
  mxArray* c = NewArray(a->kind, a->dims);
  c->complex = a->complex;
  c->chars = a->chars;
  if (c->pr != nullptr && a->pr != nullptr)
    std::memcpy(c->pr, a->pr, std::min(NumberOfElements(a->dims) * sizeof(double),
                                       BlockCapacity(a->pr)));
  for (const auto& [name, value] : a->fields) {
    mxArray* v = CopyArray(value);
    v->holder = mxArray::Holder::Field;
    v->parent = c;
    c->fields.emplace_back(name, v);
  }
  return c;
}

bool IsLive(const mxArray* a) { return a != nullptr && Live().count(a) != 0; }

void DestroyHeld(mxArray* a) {
  if (IsLive(a)) Destroy(a);
}

void SettleArrays(int depth, bool failed) {
  std::vector<mxArray*> made;
  for (const mxArray* a : Live())
    if (a->depth >= depth && a->holder == mxArray::Holder::None)
      made.push_back(const_cast<mxArray*>(a));
  for (mxArray* a : made) {
    if (failed)
      Destroy(a);
    else
      a->depth = depth - 1;
  }
}

}  // namespace kelvora::embedded::detail

using kelvora::embedded::detail::IsLive;
using kelvora::embedded::detail::NewArray;
using kelvora::embedded::detail::Report;
using Kind = mxArray::Kind;

bool mxIsSparse(const mxArray*) { return false; }
bool mxIsComplex(const mxArray* a) { return IsLive(a) && a->complex; }
bool mxIsDouble(const mxArray* a) { return IsLive(a) && a->kind == Kind::Double; }
bool mxIsChar(const mxArray* a) { return IsLive(a) && a->kind == Kind::Char; }
bool mxIsStruct(const mxArray* a) { return IsLive(a) && a->kind == Kind::Struct; }

size_t mxGetM(const mxArray* a) { return IsLive(a) ? a->dims[0] : 0; }

size_t mxGetN(const mxArray* a) {
  if (!IsLive(a)) return 0;
  return kelvora::embedded::detail::NumberOfElements(
      std::vector<mwSize>(a->dims.begin() + 1, a->dims.end()));
}

size_t mxGetNumberOfElements(const mxArray* a) {
  return IsLive(a) ? kelvora::embedded::detail::NumberOfElements(a->dims) : 0;
}

mwSize mxGetNumberOfDimensions(const mxArray* a) { return IsLive(a) ? a->dims.size() : 0; }

const mwSize* mxGetDimensions(const mxArray* a) { return IsLive(a) ? a->dims.data() : nullptr; }

double* mxGetPr(const mxArray* a) {
  return IsLive(a) && a->kind == Kind::Double ? a->pr : nullptr;
}

int mxGetString(const mxArray* a, char* buf, mwSize buflen) {
  if (buf == nullptr || buflen == 0) return 1;
  buf[0] = '\0';
  if (!mxIsChar(a)) return 1;
  const size_t n = std::min<size_t>(a->chars.size(), buflen - 1);
  std::memcpy(buf, a->chars.data(), n);
  buf[n] = '\0';
  return n < a->chars.size() ? 1 : 0;
}

mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name) {
  if (!mxIsStruct(a) || index != 0 || name == nullptr) return nullptr;
  for (const auto& field : a->fields)
    if (field.first == name) return field.second;
  return nullptr;
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag) {
  mxArray* a = NewArray(Kind::Double, {m, n});
  a->complex = flag == mxCOMPLEX;
  return a;
}

mxArray* mxCreateString(const char* text) {
  const std::string s = text == nullptr ? "" : text;
  mxArray* a = NewArray(Kind::Char, s.empty() ? std::vector<mwSize>{0, 0}
                                              : std::vector<mwSize>{1, s.size()});
  a->chars = s;
  return a;
}

void mxSetPr(mxArray* a, double* pr) {
  if (!mxIsDouble(a)) {
    Report("mxSetPr: not a double array (ignored)");
    return;
  }
  if (pr == nullptr)
    kelvora::embedded::detail::ReleaseArrayData(a);
  else
    kelvora::embedded::detail::AdoptBlock(a, pr);
}

int mxSetDimensions(mxArray* a, const mwSize* dims, mwSize ndims) {
  if (!mxIsDouble(a) || (dims == nullptr && ndims != 0)) return 1;
  a->dims = kelvora::embedded::detail::Normalized(std::vector<mwSize>(dims, dims + ndims));
  return 0;
}

void mxDestroyArray(mxArray* a) {
  if (a == nullptr) return;
  if (!IsLive(a)) {
    Report("mxDestroyArray: not a live array (ignored)");
    return;
  }
  if (a->holder != mxArray::Holder::None) {
    Report("mxDestroyArray: the array belongs to a struct or the workspace (ignored)");
    return;
  }
  kelvora::embedded::detail::DestroyHeld(a);
}

namespace kelvora::embedded {

mxArray* makeMatrix(size_t rows, size_t cols, const std::vector<double>& columnMajor) {
  mxArray* a = mxCreateDoubleMatrix(rows, cols, mxREAL);
  const size_t n = std::min(columnMajor.size(), rows * cols);
  if (n != 0) std::memcpy(a->pr, columnMajor.data(), n * sizeof(double));
  return a;
}

mxArray* makeString(const std::string& text) {
  mxArray* a = NewArray(Kind::Char, text.empty() ? std::vector<mwSize>{0, 0}
                                                 : std::vector<mwSize>{1, text.size()});
  a->chars = text;
  return a;
}

mxArray* makeStruct() { return NewArray(Kind::Struct, {1, 1}); }

void setField(mxArray* s, const std::string& field, mxArray* value) {
  if (!mxIsStruct(s) || (value != nullptr && !IsLive(value))) {
    Report("setField: not a struct, or the value is not a live array (ignored)");
    return;
  }
  if (value == nullptr) value = mxCreateDoubleMatrix(0, 0, mxREAL);
  if (value->holder != mxArray::Holder::None) value = detail::CopyArray(value);
  for (const mxArray* p = s; p != nullptr; p = p->parent)
    if (p == value) {
      Report("setField: a struct cannot hold itself (ignored)");
      return;
    }
  value->holder = mxArray::Holder::Field;
  value->parent = s;
  for (auto& f : s->fields)
    if (f.first == field) {
      detail::DestroyHeld(f.second);
      f.second = value;
      return;
    }
  s->fields.emplace_back(field, value);
}

std::vector<double> values(const mxArray* a) {
  if (!mxIsDouble(a) || a->pr == nullptr) return {};
  // Never read past the data block, whatever the dimensions claim.
  const size_t n = std::min(detail::NumberOfElements(a->dims),
                            detail::BlockCapacity(a->pr) / sizeof(double));
  return std::vector<double>(a->pr, a->pr + n);
}

std::vector<size_t> dims(const mxArray* a) {
  if (!IsLive(a)) return {};
  return std::vector<size_t>(a->dims.begin(), a->dims.end());
}

std::string text(const mxArray* a) { return mxIsChar(a) ? a->chars : std::string(); }

std::vector<std::string> fieldNames(const mxArray* a) {
  std::vector<std::string> names;
  if (mxIsStruct(a))
    for (const auto& f : a->fields) names.push_back(f.first);
  return names;
}

size_t liveArrays() { return detail::Live().size(); }

}  // namespace kelvora::embedded
