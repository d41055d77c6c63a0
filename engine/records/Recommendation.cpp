/*
 * Turns the engine's counts and a bias percentage into the indicator's colour.
 */
#include "records/Recommendation.h"

namespace tovrel {

int RecommendedState(int v, int64_t total, int64_t parentCount, int p) {
  if (v == 2) return StateGen0;
  int64_t diff = total - 2 * parentCount;  // (extensions leaving OFF) - (leaving ON)
  if (v == 0) diff = -diff;
  const int64_t threshold = total * p / 100;  // truncates towards zero
  // With total 100, parentCount 40 and p 10, diff is 20 for v 1, giving ON, and -20 for v 0,
  // giving OFF; equality gives ON.
  return diff < threshold ? StateOff : StateOn;
}

int BiasPercent(const BiasSettings& bias, Random& random) {
  if (bias.randCorrect) return random.R(bias.odds - bias.from) + bias.from;
  return bias.odds;
}

void Recommendation::Show(int v) {
  const int p = BiasPercent(bias_ ? bias_() : BiasSettings{}, random_);
  colour_ = CellColours[RecommendedState(v, engine_.DecisionTotal(), engine_.ParentCount(), p)];
}

}  // namespace tovrel
