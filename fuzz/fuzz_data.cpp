// Target 2: any data matrix of 1 to 200 rows (NaN, infinities, negative, huge, fractional
// counts) with one of a few fixed preference texts.
//
// Input: one control byte, then the values row after row (x, second column, third column).
//   bits 0-2 of the control byte: the preference text (kPrefs; 0 passes the data alone)
//   bit 3: values are raw doubles (8 bytes each) instead of one byte each (ByteValue)
//   bit 4: the preference text comes first
// Missing values of the last row are 0.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace {

namespace embedded = kelvora::embedded;

const char* const kPrefs[8] = {
    nullptr,
    "#VERBOSE false",
    "#MATRIX_FORMAT XRW\n#RUNS 5\n#RANDOM_SEED 1\n#WRITE_PA pa\n#WRITE_ST st",
    "#MATRIX_FORMAT XRN\n#N_INTERVALS 1\n#SHAPE Weibull\n#RUNS 3\n#RANDOM_SEED 2\n"
    "#DO_BOOTSTRAP_T true\n#WRITE_TH th",
    "#MATRIX_FORMAT XYN\n#SHAPE cumulative Gaussian\n#LAMBDA_PRIOR beta 0 0.1 2 20\n#CUTS 25 50 75\n"
    "#SENS 4\n#RUNS 4\n#RANDOM_SEED 3",
    "#SHAPE Gumbel\n#SLOPE_OPT log x\n#FIX_LAMBDA 0\n#GEN_PARAMS 2 1 0.5 0.01\n#RUNS 3\n"
    "#RANDOM_SEED 4",
    "#SHAPE linear\n#N_INTERVALS 4\n#FIX_SHIFT 2\n#MAX_TAIL_DRIFT 0.5\n#RUNS 2\n#RANDOM_SEED 5",
    "#LAMBDA_EQUALS_GAMMA true\n#N_INTERVALS 1\n#COMPUTE_STATS false\n#RUNS 2\n"
    "#RANDOM_SEED 6\n#WRITE_SIM_PA sp",
};

constexpr size_t kMaxRows = 200;

// Small whole numbers most of the time (counts and stimulus levels), with negatives,
// fractions and the awkward doubles mixed in.
double ByteValue(uint8_t b) {
  static const double kSpecial[] = {
      std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, 1e308, -1e308,
      4.9e-324, -0.0, 1e15, 9007199254740993.0, 65535, 65536, 4294967296.0, 1e-300, 0.5, 1.5,
      100, 99.999};
  if (b < 100) return b;
  if (b < 140) return b - 120.0;
  if (b < 180) return (b - 160.0) / 8;
  if (b < 180 + sizeof kSpecial / sizeof kSpecial[0]) return kSpecial[b - 180];
  return (b - 197.0) * 10;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1) return -1;
  const uint8_t control = bytes[0];
  const char* prefs = kPrefs[control & 7];
  const bool raw = (control & 8) != 0;
  const bool prefsFirst = (control & 16) != 0;
  const size_t width = raw ? sizeof(double) : 1;
  const size_t available = (size - 1) / width;
  const size_t rows = std::min(kMaxRows, std::max<size_t>(1, (available + 2) / 3));

  std::vector<double> columns(rows * 3, 0.0);
  for (size_t k = 0; k < rows * 3 && k < available; ++k) {
    double v;
    if (raw)
      std::memcpy(&v, bytes + 1 + k * width, sizeof v);
    else
      v = ByteValue(bytes[1 + k]);
    columns[k / 3 + (k % 3) * rows] = v;
  }

  mxArray* data = embedded::makeMatrix(rows, 3, columns);
  mxArray* text = prefs != nullptr ? embedded::makeString(prefs) : nullptr;
  if (text == nullptr)
    kelvora::fuzz::CallAndCheck({data}, "data");
  else if (prefsFirst)
    kelvora::fuzz::CallAndCheck({text, data}, "data");
  else
    kelvora::fuzz::CallAndCheck({data, text}, "data");
  mxDestroyArray(data);
  if (text != nullptr) mxDestroyArray(text);
  return 0;
}
