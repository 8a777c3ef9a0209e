// Target 1: any preference text, with the eight blocks of the self-test data as the data
// argument (in either order of the two inputs).
#include <cstdint>
#include <string>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  namespace embedded = kelvora::embedded;
  const std::string prefs(reinterpret_cast<const char*>(bytes), size);
  if (!kelvora::fuzz::WithinWorkLimits(prefs)) return -1;

  mxArray* data = embedded::makeMatrix(
      8, 3, {1.0, 4.0, 6.0, 1.6, 3.5, 1.8, 3.0, 2.5, 20, 40, 40, 23, 52, 35, 49, 40,
             20, 0, 0, 17, 8, 25, 11, 20});
  mxArray* text = embedded::makeString(prefs);
  if (size % 2 == 0)
    kelvora::fuzz::CallAndCheck({data, text}, "prefs");
  else
    kelvora::fuzz::CallAndCheck({text, data}, "prefs");
  mxDestroyArray(data);
  mxDestroyArray(text);
  return 0;
}
