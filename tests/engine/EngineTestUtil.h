// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Small images and pixel checks shared by the engine tests.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ostream>

#include "imagelib/Image.h"

// A 24-bit image of one colour (0x00BBGGRR).
inline TImage SolidImage(int width, int height, uint32_t color) {
  TImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.SetPixelColor(x, y, color);
  return image;
}

// A 24-bit image whose every pixel has its own colour, so a misplaced pixel shows.
inline TImage PatternImage(int width, int height) {
  TImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.Row(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x * 7 + y * 3 + 1);
      p[1] = static_cast<uint8_t>(x * 13 + y * 29 + 2);
      p[2] = static_cast<uint8_t>(x * 31 + y * 17 + 3);
    }
  return image;
}

// One channel blended as the compositing rule says: floor toward minus infinity.
inline uint8_t BlendChannel(int photo, int overlay, int alpha) {
  const int product = (overlay - photo) * alpha;
  return static_cast<uint8_t>(photo + (product >= 0 ? product / 256 : -((-product + 255) / 256)));
}

inline uint32_t BlendColor(uint32_t photo, uint32_t overlay, int alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= static_cast<uint32_t>(BlendChannel((photo >> shift) & 0xFF, (overlay >> shift) & 0xFF,
                                              alpha))
           << shift;
  return out;
}

// Where a photo of one colour was changed within a rectangle: how many pixels, and their box.
struct TChange {
  int Pixels = 0;
  TRect Box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
};

inline TChange ChangeFrom(const TImage& photo, uint32_t flat, TRect within) {
  TChange change;
  for (int y = std::max(within.Top, 0); y < std::min(within.Bottom, photo.Height()); ++y)
    for (int x = std::max(within.Left, 0); x < std::min(within.Right, photo.Width()); ++x)
      if (photo.PixelColor(x, y) != flat) {
        ++change.Pixels;
        change.Box = {std::min(change.Box.Left, x), std::min(change.Box.Top, y),
                      std::max(change.Box.Right, x + 1), std::max(change.Box.Bottom, y + 1)};
      }
  return change;
}

// Readable failure messages for rectangles.
inline void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ")-(" << r.Right << ", " << r.Bottom << ")";
}
