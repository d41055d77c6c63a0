// Which value of the just-decided cell leaves fewer parents, biased by a
// percentage; shown as the colour of the recommended value's cell state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "records/Random.h"
#include "records/TovrelEngine.h"

namespace tovrel {

// The bias controls: To (seOdds), From (seFrom) and RandCorrect.
struct BiasSettings {
  int odds = 0;
  int from = 0;
  bool randCorrect = false;
};

// The recommended cell state for decided value v (0, 1, or 2 = none) with bias
// percentage p: 0 recommends OFF, 1 ON, 2 none.
int RecommendedState(int v, int64_t total, int64_t parentCount, int p);

// The bias percentage: one random draw whenever RandCorrect is checked.
int BiasPercent(const BiasSettings& bias, Random& random);

// The indicator: recomputed by Show (the engine's ShowRecommendation hook).
class Recommendation {
 public:
  Recommendation(const TovrelEngine& engine, Random& random, std::function<BiasSettings()> bias)
      : engine_(engine), random_(random), bias_(std::move(bias)) {}

  void Show(int v);
  // The indicator's colour; empty before the first decision.
  std::optional<uint32_t> Colour() const { return colour_; }

 private:
  const TovrelEngine& engine_;
  Random& random_;
  std::function<BiasSettings()> bias_;
  std::optional<uint32_t> colour_;
};

}  // namespace tovrel
