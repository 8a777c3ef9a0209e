// L'Ecuyer's combined generator with a Bays-Durham shuffle; state survives between calls.
#pragma once

#include <cstdint>

namespace kelvora {

void InitRandomSeed(int32_t seed);
// A seed for a job that names none: from 1 to 2147483647, and different for every call in
// this process and, with overwhelming probability, for calls in other processes at the same
// moment (the clock in nanoseconds mixed with the system's entropy source, the thread id, a
// per-process count and an address that differs between processes).
int32_t FreshSeed();
double UniformRandomDouble();
// The trials of one simulated block: one UniformRandomDouble per trial (while the count of
// trials drawn is below `trials`), counted in *below when it is below p, else in *notBelow.
// The same numbers as that many calls of UniformRandomDouble, without a call per trial.
void DrawTrials(double p, double trials, double* below, double* notBelow);

// The whole state of the generator, to put a stream aside while another one is drawn from.
struct RandomState {
  int32_t s1, s2, s3;
  int32_t table[32];
};
RandomState SaveRandomState();
void RestoreRandomState(const RandomState& state);

}  // namespace kelvora
