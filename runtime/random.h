// L'Ecuyer's combined generator with a Bays-Durham shuffle; state survives between calls.
#pragma once

#include <cstdint>

namespace kelvora {

void InitRandomSeed(int32_t seed);
int32_t RandomRandomSeed();
double UniformRandomDouble();
int32_t UniformRandomInt(int32_t low, int32_t high);

}  // namespace kelvora
