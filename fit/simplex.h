// Downhill simplex (Nelder and Mead) over up to kSimplexMaxParams parameters, some held fixed.
#pragma once

#include <cstdint>

namespace kelvora {

// The most parameters a search takes: the four of one fit, or the parameter vector of a joint
// fit of several conditions.
constexpr uint16_t kSimplexMaxParams = 40;

// A function that a search minimises. The search hands `context` back on every call, so
// that whatever the function reads (the data and the model of a fit, ...) travels beside
// the parameters, as nlopt passes f_data, and no search depends on global state.
using ObjectiveFunction = double (*)(const double* p, void* context);

// Evaluations after the first simplex (>= 0) on success; minus that count at the limit.
int16_t SimplexSearch(uint16_t n, double* params, const bool* free, const double* sizes,
                      ObjectiveFunction function, void* context);

}  // namespace kelvora
