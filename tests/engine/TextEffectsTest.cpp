// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/InkDistance.h"
#include "engine/TextEffects.h"

namespace {

struct TPlane {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Values;
  uint8_t& At(int32_t x, int32_t y) { return Values[static_cast<size_t>(y) * Width + x]; }
  uint8_t At(int32_t x, int32_t y) const { return Values[static_cast<size_t>(y) * Width + x]; }
};

TPlane Clear(int32_t width, int32_t height) {
  return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, 0)};
}

// Scattered ink of random coverage; density in percent.
TPlane Scattered(int32_t width, int32_t height, int density, uint32_t seed) {
  TPlane plane = Clear(width, height);
  std::mt19937 random(seed);
  for (uint8_t& v : plane.Values)
    if (static_cast<int>(random() % 100) < density) v = static_cast<uint8_t>(1 + random() % 255);
  return plane;
}

// Every pixel against every inked one: the squared distance to the nearest, capped. Small caps
// (searched along a window of the row), larger ones (the lower envelope) and caps beyond a
// byte.
TEST(DistanceToInk, EqualsTheNearestInkedPixelFoundByBruteForce) {
  struct TCase {
    int32_t Width, Height, Density, Cap;
  };
  const TCase cases[] = {{1, 1, 100, 3}, {17, 1, 10, 40}, {1, 23, 10, 40}, {40, 30, 1, 50},
                         {40, 30, 5, 4},  {33, 35, 30, 2}, {25, 19, 0, 6},
                         {40, 30, 2, 16}, {40, 30, 2, 17}, {30, 300, 1, 300}};
  for (const TCase& c : cases) {
    const TPlane ink = Scattered(c.Width, c.Height, c.Density, 7u + c.Width);
    const TDistanceMap map = DistanceToInk(ink.Values, c.Width, c.Height, c.Cap);
    const int64_t capSquared = static_cast<int64_t>(c.Cap) * c.Cap;
    for (int32_t y = 0; y < c.Height; ++y)
      for (int32_t x = 0; x < c.Width; ++x) {
        int64_t best = capSquared;
        for (int32_t sy = 0; sy < c.Height; ++sy)
          for (int32_t sx = 0; sx < c.Width; ++sx)
            if (ink.At(sx, sy) > 0)
              best = std::min<int64_t>(best, (sx - x) * (sx - x) + (sy - y) * (sy - y));
        const size_t i = static_cast<size_t>(y) * c.Width + x;
        ASSERT_EQ(static_cast<int64_t>(map.Squared[i]), best)
            << c.Width << "x" << c.Height << " at " << x << "," << y;
        if (best == 0) {
          ASSERT_EQ(map.NearestCoverage[i], ink.At(x, y));
        }
        if (best >= capSquared) {
          ASSERT_EQ(map.NearestCoverage[i], 0);
        }
      }
  }
}

// One fully covered pixel grown by 3: a disc, not a square, full up to 3 pixels from its
// centre and falling off over the next one; the glyph itself stays full.
TEST(OutlineCoverage, GrowsADotIntoARoundAntialiasedDisc) {
  TPlane dot = Clear(15, 15);
  dot.At(7, 7) = 255;
  TPlane outline{15, 15, OutlineCoverage(dot.Values, 15, 15, 3)};
  for (int32_t y = 0; y < 15; ++y)
    for (int32_t x = 0; x < 15; ++x) {
      const double d = std::hypot(x - 7, y - 7);
      const int expected = static_cast<int>(std::lround(std::clamp(4.0 - d, 0.0, 1.0) * 255));
      EXPECT_NEAR(outline.At(x, y), expected, 1) << x << "," << y;
    }
  EXPECT_EQ(outline.At(10, 7), 255);  // straight out
  EXPECT_EQ(outline.At(9, 9), 255);   // diagonal, 2.8 away
  EXPECT_EQ(outline.At(10, 10), 0);   // the square's corner, 4.2 away
  EXPECT_GT(outline.At(10, 8), 0);    // 3.2 away: on the soft edge
  EXPECT_LT(outline.At(10, 8), 255);
}

// A faintly covered edge pixel counts as ink nearly half a pixel farther away than a full one.
TEST(OutlineCoverage, PartlyCoveredInkMovesTheEdge) {
  TPlane full = Clear(12, 1), faint = Clear(12, 1);
  full.At(0, 0) = 255;
  faint.At(0, 0) = 64;
  const std::vector<uint8_t> fromFull = OutlineCoverage(full.Values, 12, 1, 2);
  const std::vector<uint8_t> fromFaint = OutlineCoverage(faint.Values, 12, 1, 2);
  EXPECT_EQ(fromFull[3], 0);
  EXPECT_EQ(fromFull[2], 255);
  EXPECT_GT(fromFull[2], fromFaint[2]);
  EXPECT_GT(fromFaint[2], 0);
  EXPECT_EQ(fromFaint[0], 255);  // the glyph pixel itself is covered by its outline
}

TEST(BoxBlur, KeepsAnEvenAreaEvenAndSpreadsAnEdgeSymmetrically) {
  TPlane plane = Clear(40, 40);
  for (int32_t y = 10; y < 30; ++y)
    for (int32_t x = 10; x < 30; ++x) plane.At(x, y) = 200;
  BoxBlur(plane.Values, 40, 40, 2);
  EXPECT_EQ(plane.At(20, 20), 200);
  EXPECT_EQ(plane.At(5, 20), 0);
  for (int32_t d = 0; d < 3; ++d) {
    EXPECT_EQ(plane.At(9 - d, 20), plane.At(30 + d, 20)) << d;
    EXPECT_EQ(plane.At(20, 9 - d), plane.At(20, 30 + d)) << d;
  }
  EXPECT_GT(plane.At(9, 20), 0);
  EXPECT_LT(plane.At(10, 20), 200);
}

// The text lies over its outline over its shadow: where the glyph is full the mark is all
// text, so at any intensity the outline cannot come through the letters.
TEST(ComposeTextEffects, TextOverOutlineOverShadowAsOneOverlay) {
  TPlane glyph = Clear(30, 30);
  for (int32_t y = 8; y < 16; ++y)
    for (int32_t x = 8; x < 16; ++x) glyph.At(x, y) = 255;
  glyph.At(16, 10) = 128;  // an antialiased edge pixel
  const TMarkOverlay overlay =
      ComposeTextEffects(glyph.Values, 30, 30, {0x0000FF, 0x00FF00, 2, true, 3, 1});
  EXPECT_EQ(overlay.TextColor, 0x0000FFu);
  EXPECT_EQ(overlay.EffectColor, 0x00FF00u);
  const auto alpha = [&](int32_t x, int32_t y) { return overlay.Alpha[y * 30 + x]; };
  const auto text = [&](int32_t x, int32_t y) { return overlay.Text[y * 30 + x]; };
  EXPECT_EQ(alpha(12, 12), 255);  // the glyph: all text
  EXPECT_EQ(text(12, 12), 255);
  EXPECT_EQ(alpha(17, 12), 255);  // the outline beside it
  EXPECT_EQ(text(17, 12), 0);
  EXPECT_EQ(alpha(16, 10), 255);  // half text, half outline
  EXPECT_EQ(text(16, 10), 128);
  // The shadow: below right of the outlined square, nothing above left of it.
  EXPECT_GT(alpha(20, 20), 0);
  EXPECT_EQ(text(20, 20), 0);
  EXPECT_EQ(alpha(4, 4), 0);
  EXPECT_EQ(alpha(29, 29), 0);
}

// The margins hold everything the effects add, and nothing is added beyond them.
TEST(ComposeTextEffects, NothingReachesBeyondTheMargins) {
  const TTextEffects cases[] = {{0xFFFFFF, 0, 0, false, 0, 0}, {0xFFFFFF, 0, 4, false, 0, 0},
                                ShadowFor({0xFFFFFF, 0, 0, true, 0, 0}, 48),
                                ShadowFor({0xFFFFFF, 0, 3, true, 0, 0}, 20)};
  for (const TTextEffects& effects : cases) {
    const TEffectMargins m = MarginsOf(effects);
    const int32_t width = 10 + m.Left + m.Right + 6, height = 10 + m.Top + m.Bottom + 6;
    TPlane glyph = Clear(width, height);
    for (int32_t y = 3 + m.Top; y < 13 + m.Top; ++y)
      for (int32_t x = 3 + m.Left; x < 13 + m.Left; ++x) glyph.At(x, y) = 255;
    const TMarkOverlay overlay = ComposeTextEffects(glyph.Values, width, height, effects);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const bool inside = x >= 3 && x < 13 + m.Left + m.Right && y >= 3 &&
                            y < 13 + m.Top + m.Bottom;
        if (!inside) {
          ASSERT_EQ(overlay.Alpha[y * width + x], 0) << x << "," << y;
        }
      }
    // The right margin is no wider than the shadow needs: its last column still holds some.
    if (effects.Shadow) {
      EXPECT_GT(overlay.Alpha[(8 + m.Top + effects.ShadowOffset) * width + 12 + m.Left + m.Right],
                0);
    }
  }
}

}  // namespace
