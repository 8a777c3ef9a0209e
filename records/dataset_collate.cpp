// Sorting a data set by stimulus value and merging blocks presented at the same value.
#include <cmath>
#include <cstring>

#include "records/dataset.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {

void CollateData(DataSet* destination, const DataSet* source, double* weights) {
  const uint16_t n = source->nPoints;
  // Without stimulus values there is no order to restore and nothing to merge.
  if (n == 0 || std::isnan(source->x[0])) {
    if (destination != source) DuplicateDataSet(destination, source);
    return;
  }

  double* xs = static_cast<double*>(CopyVals(nullptr, source->x, n, sizeof(double)));
  double* rs = static_cast<double*>(CopyVals(nullptr, source->nRight, n, sizeof(double)));
  double* ws = static_cast<double*>(CopyVals(nullptr, source->nWrong, n, sizeof(double)));
  if (weights)
    SortDoubles(4, n, xs, rs, ws, weights);
  else
    SortDoubles(3, n, xs, rs, ws);

  uint16_t merged = 0;
  for (uint16_t i = 0; i < n; i++)
    if (i == 0 || xs[i] != xs[i - 1]) merged++;

  double* mx = New<double>(merged);
  double* mr = New<double>(merged);
  double* mw = New<double>(merged);
  uint16_t m = 0;
  for (uint16_t i = 0; i < n;) {
    double r = rs[i], w = ws[i];
    double weighted = weights ? (rs[i] + ws[i]) * weights[i] : 0.0;
    uint16_t j = i + 1;
    // A run of exactly equal stimulus values becomes one block (a NaN equals nothing).
    for (; j < n && xs[j] == xs[i]; j++) {
      r += rs[j];
      w += ws[j];
      if (weights) weighted += (rs[j] + ws[j]) * weights[j];
    }
    mx[m] = xs[i];
    mr[m] = r;
    mw[m] = w;
    // m <= i: the entries still to be read lie at or beyond j.
    if (weights) weights[m] = weighted;
    m++;
    i = j;
  }

  if (destination == source) {
    Destroy(destination->x);
    Destroy(destination->nRight);
    Destroy(destination->nWrong);
  }
  destination->nPoints = merged;
  destination->x = mx;
  destination->nRight = mr;
  destination->nWrong = mw;
  Destroy(xs);
  Destroy(rs);
  Destroy(ws);

  // The merged weight is the trial-weighted mean of the weights of the run.
  if (weights)
    for (uint16_t i = 0; i < merged; i++)
      weights[i] /= destination->nRight[i] + destination->nWrong[i];
}

}  // namespace kelvora
