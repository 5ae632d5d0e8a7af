// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The robust mark's tile: 32 × 32 chips repeated over the whole photo. A sixth of the chips
// are a fixed pilot pattern the detector finds the tile's shift by; the others carry the coded
// bits, each bit spread over three or four chips far apart, each chip's sign scrambled by a
// fixed pseudo-noise sequence. The tile's side is a quarter of the photo's shorter side, so
// the mark scales with the photo: a photo shared at any size keeps four tiles across.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/RobustCode.h"

inline constexpr int kChipsPerSide = 32;
inline constexpr int kChips = kChipsPerSide * kChipsPerSide;
inline constexpr int kPilotChips = kChips / 6;
// Tiles across the shorter side of the photo.
inline constexpr int kTilesAcross = 4;
// Below this tile side a chip would be smaller than two pixels.
inline constexpr int kMinTileSide = 64;

struct TTileLayout {
  std::array<int8_t, kChips> Pilot{};   // +1 or -1 on pilot chips, 0 on data chips
  std::array<int8_t, kChips> Spread{};  // +1 or -1 on data chips, 0 on pilot chips
  std::array<int16_t, kChips> Bit{};    // the coded bit a data chip carries, -1 on pilot chips
};

// The one layout, made once from a fixed seed.
const TTileLayout& TileLayout();

// The tile side in pixels for a photo, or 0 when the photo is too small to carry the mark.
int TileSide(int width, int height);

// +1 or -1 for each chip (row after row) carrying the codeword.
std::array<int8_t, kChips> ChipSigns(const TRobustCodeword& codeword);
