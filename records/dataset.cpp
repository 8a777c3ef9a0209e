// Construction of a data set from the user's columns, and the record's life cycle.
#include "records/dataset.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {

namespace {

bool IsWhole(double v) { return v == std::floor(v); }
bool IsReal(double v) { return std::isfinite(v); }
double RoundCount(double v) { return std::floor(v + 0.5); }

constexpr double kDoubtfulPercentages = 10.0;

// Layout guess from x, y, n: proportions are not whole, counts correct never exceed the
// number of trials, and a y above its n can only be a count correct beside a count wrong.
uint32_t GuessLayout(uint32_t rows, int32_t skip, const double*& y, const double*& n,
                     const double*& r, const double*& w) {
  // Which columns arrive is the user's choice (the DATA_ fields), so this is their error,
  // not an internal one.
  if (!n || r || w)
    VekError("for ConstructDataSet() to guess format, data must be supplied in x,y and n");
  if (!y) return 1;
  if (rows < 1) return 3;
  for (uint32_t i = 0; i < rows; i++)
    if (!IsWhole(y[i * skip])) return 1;
  bool withinTrials = true;
  for (uint32_t i = 0; i < rows; i++)
    if (!(y[i * skip] <= n[i * skip])) withinTrials = false;
  if (withinTrials) {
    r = y;
    y = nullptr;
    return 3;
  }
  r = y;
  w = n;
  y = nullptr;
  n = nullptr;
  return 2;
}

}  // namespace

DataSet* ConstructDataSet(uint32_t rows, int32_t rowSkip, const double* x, const double* y,
                          const double* n, const double* r, const double* w,
                          const char* description, uint32_t* format) {
  if (rowSkip < 1) Bug("ConstructDataSet() called with rowSkip < 1");
  if (!n && !w)
    VekError("insufficient information in data set: need numbers of points in each block");
  // nPoints is 16-bit: a larger data set would silently lose its tail.
  if (rows > 65535) VekError("error in %s: too many blocks (at most 65535)", description);
  if (*format == 0) *format = GuessLayout(rows, rowSkip, y, n, r, w);

  const uint32_t skip = static_cast<uint32_t>(rowSkip);
  double yScale = 1.0;
  uint32_t firstPercent = 0;  // the first block whose y exceeds 1, counted from 1
  double largestY = 0.0;
  for (uint32_t i = 0; i < rows; i++) {
    const double* cols[5] = {x, y, n, r, w};
    for (const double* c : cols)
      if (c && !IsReal(c[i * skip])) VekError("error in %s: illegal non-real values", description);
    if (y && y[i * skip] > 100.0) VekError("error in %s: illegal y values > 100.0", description);
    if (y && y[i * skip] > 1.0) {
      yScale = 100.0;
      if (firstPercent == 0) firstPercent = i + 1;
    }
    if (y && y[i * skip] > largestY) largestY = y[i * skip];
    for (const double* c : {y, n, r, w})
      if (c && c[i * skip] < 0.0) VekError("error in %s: illegal negative values", description);
    for (const double* c : {n, r, w})
      if (c && !IsWhole(c[i * skip]))
        VekError("error in %s: illegal non-integer numbers of responses", description);
  }

  // One y above 1 makes every y a percentage. Percentages that all stay below 10 are more
  // likely proportions with one out of range.
  if (yScale == 100.0 && largestY < kDoubtfulPercentages)
    VekWarning("y values in %s are read as percentages because y = %lg in block %u exceeds 1, "
               "but none reaches %lg: is that a proportion out of range?",
               description, y[(firstPercent - 1) * skip], firstPercent, kDoubtfulPercentages);

  DataSet* data = New<DataSet>();
  AllocateDataSet(data, static_cast<uint16_t>(rows));
  for (uint32_t i = 0; i < rows; i++) {
    const uint32_t k = i * skip;
    data->x[i] = x ? x[k] : NaN;
    const double nv = n ? RoundCount(n[k]) : 0.0;
    const double rv = r ? RoundCount(r[k]) : 0.0;
    const double wv = w ? RoundCount(w[k]) : 0.0;
    const double yv = y ? y[k] / yScale : 0.0;
    double R, W;
    if (y && n) {
      R = std::floor(nv * yv + 0.5);
      W = nv - R;
      if ((r && rv != R) || (w && wv != W))
        VekError("%s provide conflicting information", description);
    } else if (r && n) {
      R = rv;
      W = nv - rv;
      if (w && wv != W) VekError("%s provide conflicting information", description);
    } else if (w && n) {
      R = nv - wv;
      W = wv;
    } else if (r && w) {
      R = rv;
      W = wv;
    } else if (n && !y && !r && !w) {
      R = 0.0;
      W = nv;
    } else {
      VekError("insufficient information in %s", description);
    }
    data->nRight[i] = R;
    data->nWrong[i] = W;
    if (R + W < 1.0)
      VekError("error in %s: number of observations < 1 at one or more points", description);
  }
  return data;
}

void AllocateDataSet(DataSet* data, uint16_t count) {
  data->nPoints = count;
  if (count == 0) {
    data->x = data->nRight = data->nWrong = nullptr;
    return;
  }
  data->x = New<double>(count);
  data->nRight = New<double>(count);
  data->nWrong = New<double>(count);
}

void DisposeDataSet(DataSet* data) {
  if (!data) return;
  Destroy(data->x);
  Destroy(data->nRight);
  Destroy(data->nWrong);
  data->nPoints = 0;
  data->x = data->nRight = data->nWrong = nullptr;
}

void DuplicateDataSet(DataSet* destination, const DataSet* source) {
  if (destination == source) return;
  AllocateDataSet(destination, source->nPoints);
  const size_t bytes = sizeof(double) * source->nPoints;
  if (bytes == 0) return;
  std::memcpy(destination->x, source->x, bytes);
  std::memcpy(destination->nRight, source->nRight, bytes);
  std::memcpy(destination->nWrong, source->nWrong, bytes);
}

}  // namespace kelvora
