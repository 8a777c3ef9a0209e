// The exported entry point: one call of mexFunction is one complete job.
#include "engine/entry.h"

#include <algorithm>
#include <cstring>

#include "engine/core.h"
#include "engine/selftest.h"
#include "engine/version.h"
#include "bridge/bridge.h"
#include "matrix/matrix.h"
#include "prefs/batch.h"
#include "prefs/prefs.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora {

const char version[] = "MATLAB 5 compatible";
const char kEngineVersion[] = KELVORA_VERSION;

namespace {

constexpr int kMaxOutputs = 5;

// True when the single input is exactly the two characters "-t". Comparing three bytes
// includes the terminator, so "-tx" and "-T" fall through to be read as preferences.
bool IsSelfTestFlag(const mxArray* a) {
  if (!mxIsChar(a) || mxGetNumberOfElements(a) != 2) return false;
  char* buffer = static_cast<char*>(NewBlock(10, 1));
  mxGetString(a, buffer, 10);
  const bool match = std::memcmp(buffer, "-t", 3) == 0;
  Destroy(buffer);
  return match;
}

}  // namespace

bool LegalArg1(const mxArray* a) {
  return !mxIsSparse(a) && !mxIsComplex(a) && mxIsDouble(a) && mxGetM(a) != 0 &&
         mxGetN(a) == 3;
}

bool LegalArg2(const mxArray* a) {
  return !mxIsSparse(a) && !mxIsComplex(a) && mxIsChar(a) && mxGetM(a) == 1 &&
         mxGetN(a) != 0;
}

void* mxArg(void* list, int count, uint16_t index, bool input) {
  if (index == 0 || index > count)
    Bug("illegal reference to non-existent %s argument #%hu", input ? "input" : "output",
        index);
  if (input) return const_cast<mxArray*>(static_cast<const mxArray**>(list)[index - 1]);
  return &static_cast<mxArray**>(list)[index - 1];
}

}  // namespace kelvora

extern "C" const char* mexVersion(void) { return kelvora::version; }

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace kelvora;
  TabulaRasa();
  // The previous call's output slots belonged to that call's host frame.
  mexResetOutputList();
  m_init();

  if (nrhs != 1 && nrhs != 2) VekError("Number of input arguments should be 1 or 2");

  // The counter only has to live as long as this call: the output list is set up afresh by
  // the next one.
  int outputCounter = 0;
  mexInitOutputList(std::min(std::max(nlhs, 0), kMaxOutputs), &outputCounter, plhs);

  void* inputs = const_cast<const mxArray**>(prhs);
  const mxArray* first = static_cast<const mxArray*>(mxArg(inputs, nrhs, 1, true));
  if (nrhs == 1 && IsSelfTestFlag(first)) {
    SelfTest();
    return;
  }

  const mxArray* dataArg = LegalArg1(first) ? first : nullptr;
  const mxArray* prefsArg = LegalArg2(first) ? first : nullptr;
  if (nrhs == 2) {
    const mxArray* second = static_cast<const mxArray*>(mxArg(inputs, nrhs, 2, true));
    if (dataArg == nullptr && LegalArg1(second))
      dataArg = second;
    else if (prefsArg == nullptr && LegalArg2(second))
      prefsArg = second;
    if (dataArg == nullptr) VekError("data must be a full, real, 3-column matrix of doubles");
    if (prefsArg == nullptr) VekError("prefs must be a string matrix with one row");
  } else if (dataArg == nullptr && prefsArg == nullptr) {
    VekError("data should be a 3-column double-precision matrix, prefs should be a one-line string");
  }

  Batch* batch = nullptr;
  if (prefsArg != nullptr) {
    const uint32_t n = static_cast<uint32_t>(mxGetNumberOfElements(prefsArg));
    char* text = static_cast<char*>(NewBlock(n + 1, 1));
    mxGetString(prefsArg, text, n + 1);
    // Text after a NUL byte would be silently lost by every reader of C strings.
    if (const void* nul = std::memchr(text, '\0', n))
      VekError("the preference text holds a NUL byte (character %u)",
               static_cast<unsigned>(static_cast<const char*>(nul) - text) + 1);
    batch = BatchString(text, n, true);
  }

  const RunRecords job =
      dataArg != nullptr
          ? ReadRunRecords(batch, mxGetPr(dataArg), static_cast<int32_t>(mxGetM(dataArg)),
                           static_cast<int32_t>(mxGetN(dataArg)), true)
          : ReadRunRecords(batch, nullptr, 0, 0, true);
  Core(job.data, job.model, job.simulation, job.settings);
  CleanUp(job.data, job.model, job.simulation, job.settings);
}
