/*
 * Expands one 64-bit seed into four state words, then steps them and reduces the output to a
 * requested range; equal seeds give equal sequences.
 */
#include "records/Random.h"

#include <chrono>

namespace tovrel {
namespace {

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace

uint64_t ClockSeed() {
  return uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) ^
         uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

Random::Random() {
  Seed(ClockSeed());
}

void Random::Seed(uint64_t seed) {
  // SplitMix advances seed itself, so the four words differ and cannot all be zero, a state Next
  // would never leave.
  for (uint64_t& s : s_) s = SplitMix(seed);
}

// xoshiro256**
uint64_t Random::Next() {
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

int32_t Random::R(int32_t n) {
  if (n == 0) return 0;
  // Negating INT32_MIN would overflow, so INT32_MAX stands in.
  if (n < 0) return n == INT32_MIN ? -R(INT32_MAX) : -R(-n);
  // Rejection keeps every value equally likely.
  const uint64_t range = uint64_t(n);
  // A multiple of range: for n = 3 it is UINT64_MAX itself, so one value is redrawn.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % range;
  uint64_t x;
  do x = Next();
  while (x >= limit);
  return int32_t(x % range);
}

}  // namespace tovrel
