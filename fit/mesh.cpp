// Grid search that zooms in on the best point of a box of parameter values.
#include <cmath>
#include <cstdint>

#include "fit/guess.h"
#include "runtime/errors.h"

namespace kelvora {

// Point n decodes into one grid index per searched parameter: the digits of n in base R,
// least significant first, in parameter order.
void MagicMeshPoint(uint32_t point, uint16_t resolution, double* out, const bool* searched,
                    const double* lo, const double* hi) {
  for (int i = 0; i < 4; i++) {
    if (!searched[i]) continue;
    const double d = point % resolution;
    point /= resolution;
    out[i] = lo[i] + d * (hi[i] - lo[i]) / (resolution - 1);
  }
}

void MagicMesh(Model* model, uint16_t resolution, uint16_t iterations, double* lo, double* hi,
               ObjectiveFunction objective, void* context) {
  bool searched[4];
  double lo0[4], hi0[4], trial[4], best[4];
  uint64_t nGrid = 1;
  for (int i = 0; i < 4; i++) {
    const ModelParam& param = model->params[i];
    searched[i] = param.free;
    if (!param.free) {
      lo[i] = hi[i] = trial[i] = param.value;
    } else {
      if (!(lo[i] < hi[i]) || !std::isfinite(lo[i]) || !std::isfinite(hi[i]))
        Bug("MagicMesh() received illegal parameter limits [%lg, %lg] for %s", lo[i], hi[i],
            param.name);
      nGrid *= resolution;
    }
    lo0[i] = lo[i];
    hi0[i] = hi[i];
  }
  // Point numbers are 32-bit; with the two parameters the guess searches R^2 always fits.
  if (nGrid > UINT32_MAX)
    Bug("MagicMesh(): a grid of %hu points per parameter is too large", resolution);
  const uint32_t nPoints = static_cast<uint32_t>(nGrid);

  const uint64_t maxPasses = 2ull * resolution * iterations;
  uint16_t zooms = 0;
  for (uint64_t pass = 0; pass < maxPasses && zooms < iterations; pass++) {
    double first = 0, bestValue = 0;
    bool allEqual = true;
    for (uint32_t n = 0; n < nPoints; n++) {
      MagicMeshPoint(n, resolution, trial, searched, lo, hi);
      const double value = objective(trial, context);
      if (n == 0) {
        first = bestValue = value;
        for (int i = 0; i < 4; i++) best[i] = trial[i];
        continue;
      }
      if (!(value == first)) allEqual = false;
      if (value < bestValue) {
        bestValue = value;
        for (int i = 0; i < 4; i++) best[i] = trial[i];
      }
    }
    for (int i = 0; i < 4; i++) trial[i] = allEqual ? (lo[i] + hi[i]) / 2 : best[i];

    // A best point on the edge of a window that has room to grow pulls the window that way.
    bool grew = false;
    for (int i = 0; i < 4; i++) {
      if (!searched[i]) continue;
      if (trial[i] == lo[i] && lo[i] > lo0[i]) {
        lo[i] = lo[i] - (hi[i] - lo[i]);
        if (lo[i] < lo0[i]) lo[i] = lo0[i];
        grew = true;
      } else if (trial[i] == hi[i] && hi[i] < hi0[i]) {
        hi[i] = hi[i] + (hi[i] - lo[i]);
        if (hi[i] > hi0[i]) hi[i] = hi0[i];
        grew = true;
      }
    }
    if (grew) continue;
    for (int i = 0; i < 4; i++) {
      if (!searched[i]) continue;
      const double w = (hi[i] - lo[i]) / (resolution - 1);
      lo[i] = trial[i] - w;
      if (lo[i] < lo0[i]) lo[i] = lo0[i];
      hi[i] = trial[i] + w;
      if (hi[i] > hi0[i]) hi[i] = hi0[i];
    }
    zooms++;
  }
  for (int i = 0; i < 4; i++) model->params[i].fitted = trial[i];
}

}  // namespace kelvora
