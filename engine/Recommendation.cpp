/*
 * Weighs the extensions that leave a cell off against those that leave it on, with a percentage
 * bias, and keeps the resulting colour.
 */
#include "Recommendation.h"

namespace tovrel {

int64_t ExtensionTotal(std::optional<int64_t> previousCount, int32_t knownCount) {
  int64_t total = previousCount.value_or(1);
  // Doubles once per cell still unknown: a count of 3 with 7 known gives 12.
  for (int i = knownCount; i < 9; ++i) total *= 2;
  return total;
}

int RecommendedState(int v, int64_t total, int64_t parentCount, int p) {
  if (v == 2) return StateGen0;
  int64_t diff = total - 2 * parentCount;  // (extensions leaving OFF) - (leaving ON)
  if (v == 0) diff = -diff;
  const int64_t threshold = total * p / 100;  // truncates towards zero
  // With total 512, parentCount 240 and p 10, diff 32 is below 51, giving off; equality gives on.
  return diff < threshold ? StateOff : StateOn;
}

int BiasPercent(const BiasSettings& bias, Random& random) {
  if (bias.randCorrect) return random.R(bias.odds - bias.from) + bias.from;
  return bias.odds;
}

void Recommendation::Show(int v) {
  const int p = BiasPercent(bias_ ? bias_() : BiasSettings{}, random_);
  const int64_t total = ExtensionTotal(engine_.PreviousCount(), engine_.KnownCount());
  colour_ = CellColours[RecommendedState(v, total, engine_.ParentCount(), p)];
}

}  // namespace tovrel
