// Downhill simplex (Nelder and Mead) over up to 10 parameters, some held fixed.
#pragma once

#include <cstdint>

namespace kelvora {

using SimplexFunction = double (*)(const double* p);

// Evaluations after the first simplex (>= 0) on success; minus that count at the limit.
int16_t SimplexSearch(uint16_t n, double* params, const bool* free, const double* sizes,
                      SimplexFunction function);
// The trial step with factor f on vertex h; returns the trial value.
double MovePoint(uint16_t h, double f);

}  // namespace kelvora
