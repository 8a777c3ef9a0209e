// L'Ecuyer's combined multiplicative congruential generator (moduli 2147483563 and
// 2147483399) with a 32-entry Bays-Durham shuffle. The state lives as long as the engine
// stays loaded.
#include "runtime/random.h"

#include <cstdlib>
#include <ctime>

namespace kelvora {

namespace {

constexpr int32_t kM1 = 2147483563, kA1 = 40014, kQ1 = 53668, kR1 = 12211;
constexpr int32_t kM2 = 2147483399, kA2 = 40692, kQ2 = 52774, kR2 = 3791;
constexpr int32_t kM1Minus1 = 2147483562;
constexpr int kTableSize = 32;
constexpr int32_t kTableDivisor = 1 + kM1Minus1 / kTableSize;  // 67108862
constexpr double kLargest = 0.99999988;

int32_t S1 = 0;
int32_t S2 = 123456789;
int32_t S3 = 0;
int32_t BDTABLE[kTableSize] = {};
bool SEEDED_BY_TIME = false;

// Schrage's method: a s mod m without overflow, since m = a q + r with r < q.
void Step(int32_t& s, int32_t m, int32_t a, int32_t q, int32_t r) {
  int32_t k = s / q;
  s = a * (s - k * q) - k * r;
  if (s < 0) s += m;
}

}  // namespace

double UniformRandomDouble() {
  Step(S1, kM1, kA1, kQ1, kR1);
  Step(S2, kM2, kA2, kQ2, kR2);
  int32_t j = S3 / kTableDivisor;
  S3 = BDTABLE[j] - S2;
  if (S3 < 1) S3 += kM1Minus1;
  BDTABLE[j] = S1;
  double u = S3 / 2147483563.0;
  return u < kLargest ? u : kLargest;
}

void InitRandomSeed(int32_t seed) {
  if (seed == 0) seed = 1;
  // The most negative seed has no positive counterpart; it takes the largest one.
  if (seed < 0) seed = seed == INT32_MIN ? INT32_MAX : -seed;
  S1 = S2 = seed;
  for (int i = 0; i < 40; i++) {
    Step(S1, kM1, kA1, kQ1, kR1);
    if (i >= 8) BDTABLE[kTableSize - 1 - (i - 8)] = S1;
  }
  S3 = BDTABLE[0];
  UniformRandomDouble();
}

int32_t RandomRandomSeed() {
  if (SEEDED_BY_TIME) return -1;
  SEEDED_BY_TIME = true;
  // Kept within the positive 32-bit range should the clock ever pass it.
  long long now = std::llabs(static_cast<long long>(std::time(nullptr)));
  int32_t seed = static_cast<int32_t>(now % 2147483647LL);
  InitRandomSeed(seed);
  return seed;
}

int32_t UniformRandomInt(int32_t low, int32_t high) {
  double u = UniformRandomDouble();
  double span = static_cast<double>(high) - static_cast<double>(low);
  return low + static_cast<int32_t>(u * span + 0.5);
}

}  // namespace kelvora
