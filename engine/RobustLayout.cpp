// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/RobustLayout.h"

#include <algorithm>
#include <numeric>

namespace {

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class TSplitMix {
public:
  explicit TSplitMix(uint64_t seed) : State(seed) {}
  uint64_t Next() {
    // The state moves on by a fixed constant each call, then two shift-xor-multiply rounds and a
    // final shift-xor mix it.
    uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The output's top bit picks the sign, so the result is never 0.
  int8_t Sign() { return Next() >> 63 ? 1 : -1; }

private:
  uint64_t State;
};

TTileLayout MakeLayout() {
  // A fixed seed makes every call build the same layout.
  TSplitMix random(0x56414E544F524941ull);
  std::array<int, kChips> order{};
  std::iota(order.begin(), order.end(), 0);
  // Fisher–Yates shuffle: the modulo picks an index in [0, i].
  for (int i = kChips - 1; i > 0; --i)
    std::swap(order[i], order[static_cast<int>(random.Next() % static_cast<uint64_t>(i + 1))]);
  TTileLayout layout;
  for (int n = 0; n < kChips; ++n) {
    const int chip = order[n];
    if (n < kPilotChips) {
      layout.Pilot[chip] = random.Sign();
      layout.Bit[chip] = -1;
    } else {
      layout.Spread[chip] = random.Sign();
      // Data chips take bits in turn, so each bit's chips lie wherever the shuffle scattered them.
      layout.Bit[chip] = static_cast<int16_t>((n - kPilotChips) % kRobustCodedBits);
    }
  }
  return layout;
}

}  // namespace

const TTileLayout& TileLayout() {
  // The layout is built on the first call only; C++ runs this initialisation once even when
  // threads call together.
  static const TTileLayout layout = MakeLayout();
  return layout;
}

int TileSide(int width, int height) {
  // For example, 1920 × 1080 gives 1080 / 4 = 270; 250 × 400 gives 62, below the minimum, so 0.
  const int side = std::min(width, height) / kTilesAcross;
  return side < kMinTileSide ? 0 : side;
}

std::array<int8_t, kChips> ChipSigns(const TRobustCodeword& codeword) {
  const TTileLayout& layout = TileLayout();
  std::array<int8_t, kChips> signs{};
  // Pilot chips take their fixed sign; a data chip takes its spread sign, negated when its
  // codeword bit is set.
  for (int j = 0; j < kChips; ++j)
    signs[j] = layout.Bit[j] < 0 ? layout.Pilot[j]
                                 : static_cast<int8_t>(codeword[layout.Bit[j]] ? -layout.Spread[j]
                                                                               : layout.Spread[j]);
  return signs;
}
