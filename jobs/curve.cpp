#include "jobs/curve.h"

#include <algorithm>
#include <cstring>

#include "host/embedded/embedded.h"
#include "model/model.h"
#include "prefs/batch.h"
#include "prefs/prefs.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora::jobs {

namespace {

// A batch over a registered copy of the text (null for an empty or blank text); the caller
// disposes of it. Only inside a host call.
Batch* CopyToBatch(const std::string& prefs) {
  char* copy = New<char>(static_cast<uint32_t>(prefs.size() + 1));
  std::memcpy(copy, prefs.data(), prefs.size());
  return BatchString(copy, static_cast<uint32_t>(prefs.size()), true);
}

// The shape named by the last #shape entry, cut to the 29 characters the option reader
// keeps.
ShapeFunction JobShape(Batch* batch) {
  if (batch == nullptr || !IdentifierAppearsInBatch(batch, "SHAPE")) return VekLogistic;
  uint32_t length = 0;
  const char* value = FindVariableInBatch(batch, "SHAPE", &length, kLast);
  const std::string word(value, std::min<uint32_t>(length, 29));
  return MatchShape(word.c_str(), "SHAPE");
}

}  // namespace

bool PsiCurve(const std::string& prefs, const double params[4], const std::vector<double>& x,
              std::vector<double>* psi, std::string* error) {
  psi->assign(x.size(), 0.0);
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    Batch* batch = CopyToBatch(prefs);
    const ShapeFunction shape = JobShape(batch);
    DisposeBatch(batch);
    // ExpectedValues counts blocks in 16 bits: hand it the levels in slices.
    constexpr size_t kSlice = 60000;
    for (size_t start = 0; start < x.size(); start += kSlice) {
      const auto n = static_cast<uint16_t>(std::min(kSlice, x.size() - start));
      ExpectedValues(psi->data() + start, n, x.data() + start, shape, params, "curve");
    }
  });
  if (r.failed) {
    *error = r.error;
    psi->clear();
  }
  return !r.failed;
}

bool PrefsHaveKey(const std::string& prefs, const std::string& key) {
  bool found = false;
  embedded::run([&] {
    TabulaRasa();
    Batch* batch = CopyToBatch(prefs);
    found = batch != nullptr && IdentifierAppearsInBatch(batch, key.c_str());
    DisposeBatch(batch);
  });
  return found;
}

}  // namespace kelvora::jobs
