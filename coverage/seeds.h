// Seeds of the engine's generator for each experiment, derived from the check's master seed,
// so that an experiment's data and bootstrap do not depend on which thread runs it.
#pragma once

#include <cstdint>

namespace kelvora::coverage {

enum class Stream : uint32_t { kData = 0, kBootstrap = 1 };

// A seed in the engine's range [0, 2^31 - 1], well mixed (SplitMix64 of the three inputs).
inline int32_t ExperimentSeed(int32_t master, uint32_t experiment, Stream stream) {
  uint64_t z = (static_cast<uint64_t>(static_cast<uint32_t>(master)) << 32) ^
               (static_cast<uint64_t>(experiment) << 1) ^ static_cast<uint64_t>(stream);
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  return static_cast<int32_t>(z & 0x7fffffffull);
}

}  // namespace kelvora::coverage
