/*
 * Derives a group's seed from the study's seed and the group's key alone, by an FNV-1a hash and a
 * final mixing step.
 */
#include <string>

#include "study/study.h"

namespace kelvora::study {

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

void Hash(uint64_t* h, const std::string& text) {
  for (unsigned char c : text) {
    *h ^= c;
    *h *= kFnvPrime;
  }
}

uint64_t SplitMix64Finalizer(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

int32_t GroupSeed(int32_t studySeed, const std::vector<std::string>& key) {
  uint64_t h = kFnvOffset;
  Hash(&h, std::to_string(studySeed));
  for (const std::string& value : key) {
    // The separator keeps keys such as {"ab", "c"} and {"a", "bc"} apart.
    Hash(&h, "\x1f");
    Hash(&h, value);
  }
  // Shifting by 33 leaves 31 bits, so the seed is never negative.
  return static_cast<int32_t>(SplitMix64Finalizer(h) >> 33);
}

}  // namespace kelvora::study
