// The pseudo-random generator of the recommendation and the automatic run.
#pragma once

#include <cstdint>

namespace tovrel {

class Random {
 public:
  explicit Random(uint64_t seed) { Seed(seed); }
  // Seeded from the clock.
  Random();

  void Seed(uint64_t seed);
  // A uniform integer in 0..n-1; 0 when n is 0; -R(-n) when n is negative, so a
  // range given the wrong way round still falls between its two ends.
  int32_t R(int32_t n);

 private:
  uint64_t Next();
  uint64_t s_[4];
};

uint64_t ClockSeed();

}  // namespace tovrel
