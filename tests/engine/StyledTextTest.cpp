// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Watermark.h"
#include "tests/engine/EngineTestUtil.h"

namespace {

constexpr uint32_t kGrey = 0x808080;

TTextMark Mark(const std::string& text, int32_t points, int32_t pos, int32_t intensity) {
  return {text, {"DejaVu Sans", points, 0xFFFFFF, {.Bold = true}}, pos, intensity, 20, 20};
}

bool Inside(TRect inner, TRect outer) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

// Which pixels the plain mark inks on a grey photo, and which it covers fully.
struct TPlainInk {
  std::vector<bool> Any;
  std::vector<bool> Full;
  int Width = 0;
  bool AnyWithin(int x, int y, double radius) const {
    const int r = static_cast<int>(std::ceil(radius));
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const int sx = x + dx, sy = y + dy;
        if (sx < 0 || sy < 0 || sx >= Width || sy * Width + sx >= static_cast<int>(Any.size()))
          continue;
        if (Any[sy * Width + sx] && std::hypot(dx, dy) <= radius) return true;
      }
    return false;
  }
};

TPlainInk PlainInk(const TImage& photo, uint32_t fullColor) {
  TPlainInk ink{{}, {}, photo.Width()};
  for (int y = 0; y < photo.Height(); ++y)
    for (int x = 0; x < photo.Width(); ++x) {
      ink.Any.push_back(photo.PixelColor(x, y) != kGrey);
      ink.Full.push_back(photo.PixelColor(x, y) == fullColor);
    }
  return ink;
}

// White text with a black outline of 3 in the top left corner, where the outline keeps the
// indents and the letters move 3 pixels in: they are as without it, whatever the intensity
// (the outline never shows through them); pixels close outside them fully outlined; pixels
// far from them untouched.
TEST(StyledText, OutlineLiesRoundTheLettersAndNeverShowsThroughThem) {
  constexpr int kOutline = 3;
  for (int intensity : {255, 100}) {
    TImage plain = SolidImage(360, 100, kGrey), outlined = plain;
    const TTextMark mark = Mark("Ring Qg", 20, 0, intensity);
    TTextMark withOutline = mark;
    withOutline.Outline = kOutline;
    StampText(plain, mark);
    const TRect rect = StampText(outlined, withOutline);
    const uint32_t full = BlendColor(kGrey, 0xFFFFFF, intensity);
    const uint32_t outline = BlendColor(kGrey, 0x000000, intensity);
    const TPlainInk ink = PlainInk(plain, full);
    int outlinedPixels = 0;
    for (int y = kOutline; y < 100; ++y)
      for (int x = kOutline; x < 360; ++x) {
        const int px = x - kOutline, py = y - kOutline;  // where the plain mark has it
        const size_t i = static_cast<size_t>(py) * 360 + px;
        const uint32_t c = outlined.PixelColor(x, y);
        // A pixel the plain mark shows as full may be a hair short of it: that hair is
        // outline. Showing through, the outline would take 30 levels off at intensity 100.
        if (ink.Full[i]) {
          ASSERT_NEAR(static_cast<int>(c & 0xFF), static_cast<int>(full & 0xFF), 3)
              << intensity << " " << x << "," << y;
        }
        // Beside the letters: the outline colour, but for glyph coverage too faint to show
        // in the plain mark.
        if (!ink.Any[i] && ink.AnyWithin(px, py, 2.0)) {
          ASSERT_NEAR(static_cast<int>(c & 0xFF), static_cast<int>(outline & 0xFF), 2)
              << intensity << " " << x << "," << y;
          ++outlinedPixels;
        }
        if (!ink.AnyWithin(px, py, 5.0)) {
          ASSERT_EQ(c, kGrey) << intensity << " " << x << "," << y;
        }
        if (c != kGrey) {
          ASSERT_TRUE(Inside({x, y, x + 1, y + 1}, rect)) << x << "," << y;
        }
      }
    EXPECT_GT(outlinedPixels, 200);
    EXPECT_GE(ChangeFrom(outlined, kGrey, {0, 0, 360, 100}).Box.Left, 20);
  }
}

// The box of the pixels of one colour.
TRect BoxOf(const TImage& photo, uint32_t color) {
  TRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < photo.Height(); ++y)
    for (int x = 0; x < photo.Width(); ++x)
      if (photo.PixelColor(x, y) == color)
        box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
               std::max(box.Bottom, y + 1)};
  return box;
}

// The shadow falls below right: far more darkening there than above left, the letters on top
// of it unchanged. The mark's box holds the shadow, so the letters move up left a little.
TEST(StyledText, ShadowFallsBelowRightUnderTheLetters) {
  TImage plain = SolidImage(360, 120, kGrey), shadowed = plain;
  const TTextMark mark = Mark("Shade", 32, 4, 255);
  TTextMark withShadow = mark;
  withShadow.Shadow = true;
  StampText(plain, mark);
  const TRect rect = StampText(shadowed, withShadow);
  const uint32_t full = BlendColor(kGrey, 0xFFFFFF, 255);
  const TRect plainFull = BoxOf(plain, full), shadowedFull = BoxOf(shadowed, full);
  const int dx = shadowedFull.Left - plainFull.Left, dy = shadowedFull.Top - plainFull.Top;
  EXPECT_LE(dx, 0);
  EXPECT_LE(dy, 0);
  const TRect box = ChangeFrom(plain, kGrey, {0, 0, 360, 120}).Box;
  long belowRight = 0, aboveLeft = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 360; ++x) {
      if (plain.PixelColor(x, y) == full) {
        ASSERT_NEAR(static_cast<int>(shadowed.PixelColor(x + dx, y + dy) & 0xFF),
                    static_cast<int>(full & 0xFF), 3)
            << x << "," << y;
      }
      const uint32_t c = shadowed.PixelColor(x, y);
      if (c != kGrey) {
        ASSERT_TRUE(Inside({x, y, x + 1, y + 1}, rect)) << x << "," << y;
      }
      const long darker = std::max(0, 0x80 - static_cast<int>(c & 0xFF));
      if (x >= box.Right + dx || y >= box.Bottom + dy) belowRight += darker;
      if (x < box.Left + dx || y < box.Top + dy) aboveLeft += darker;
    }
  EXPECT_GT(belowRight, 2000);
  EXPECT_GT(belowRight, 8 * aboveLeft);
}

// Turned about its centre: the box is the turned box; at ±90 the mark is taller than wide;
// counter-clockwise lifts the end of the line. Angles beyond ±90 are taken as ±90.
TEST(StyledText, TurnedMarkFillsItsTurnedBox) {
  const TTextExtent extent = MeasureText("Turned", Mark("Turned", 16, 4, 255).Font);
  for (int angle : {-90, -30, 0, 30, 45, 90}) {
    TImage photo(400, 400);
    TTextMark mark = Mark("Turned", 16, 4, 255);
    mark.Angle = angle;
    const TRect rect = StampText(photo, mark);
    const TTextExtent turned = RotatedExtent(extent, angle);
    EXPECT_EQ(rect.Right - rect.Left, turned.Width - turned.Width % 2) << angle;
    EXPECT_EQ(rect.Bottom - rect.Top, turned.Height - turned.Height % 2) << angle;
    const TChange ink = ChangeFrom(photo, 0, {0, 0, 400, 400});
    EXPECT_TRUE(Inside(ink.Box, rect)) << angle;
    const int inkWidth = ink.Box.Right - ink.Box.Left, inkHeight = ink.Box.Bottom - ink.Box.Top;
    if (std::abs(angle) == 90) {
      EXPECT_GT(inkHeight, 2 * inkWidth) << angle;
    }
    if (angle == 0) {
      EXPECT_GT(inkWidth, 2 * inkHeight);
    }
    // Where the ink's left and right halves sit: counter-clockwise raises the right one.
    const int middle = (ink.Box.Left + ink.Box.Right) / 2;
    const TChange left = ChangeFrom(photo, 0, {0, 0, middle, 400});
    const TChange right = ChangeFrom(photo, 0, {middle, 0, 400, 400});
    const int lift = (left.Box.Top + left.Box.Bottom) - (right.Box.Top + right.Box.Bottom);
    if (angle == 30 || angle == 45) {
      EXPECT_GT(lift, 20) << angle;
    }
    if (angle == -30) {
      EXPECT_LT(lift, -20);
    }
  }
  for (auto [beyond, within] : {std::pair{135, 90}, std::pair{-200, -90}}) {
    TImage a(300, 300), b(300, 300);
    TTextMark mark = Mark("Turned", 16, 4, 255);
    mark.Angle = beyond;
    const TRect ra = StampText(a, mark);
    mark.Angle = within;
    EXPECT_EQ(ra, StampText(b, mark));
    EXPECT_EQ(a.Data(), b.Data());
  }
}

// A turned, outlined, shadowed mark in a corner keeps its indents, and all of it is in the
// rectangle handed back.
TEST(StyledText, TurnedMarkWithEffectsKeepsItsIndentsInEveryCorner) {
  for (int pos : {0, 2, 6, 8}) {
    TImage photo = SolidImage(500, 400, kGrey);
    TTextMark mark = Mark("Corner", 20, pos, 220);
    mark.Angle = 30;
    mark.Outline = 2;
    mark.Shadow = true;
    const TRect rect = StampText(photo, mark);
    const TChange ink = ChangeFrom(photo, kGrey, {0, 0, 500, 400});
    EXPECT_TRUE(Inside(ink.Box, rect)) << pos;
    EXPECT_TRUE(Inside(ink.Box, {20, 20, 480, 380})) << pos;
  }
}

// Only what lands on the photo is drawn, and it is what the whole mark has there.
TEST(StyledText, MarkCutByThePhotoEdgeIsThePartOfTheWholeMark) {
  TTextMark mark = Mark("A line wider than the photo", 20, 4, 200);
  mark.Angle = 20;
  mark.Outline = 2;
  mark.Shadow = true;
  TImage narrow = SolidImage(120, 200, kGrey), wide = SolidImage(1000, 200, kGrey);
  const TRect cut = StampText(narrow, mark);
  const TRect whole = StampText(wide, mark);
  ASSERT_LT(cut.Left, 0);
  const int dx = whole.Left - cut.Left;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 120; ++x)
      ASSERT_EQ(narrow.PixelColor(x, y), wide.PixelColor(x + dx, y)) << x << "," << y;
}

// Tiled at any angle, the mark covers every quarter of the photo.
TEST(StyledText, TiledMarkReachesEveryQuarter) {
  for (int angle : {0, 30, -45, 90}) {
    TImage photo(600, 400);
    TTextMark mark = Mark("Tile", 12, 0, 255);
    mark.Tile = true;
    mark.Angle = angle;
    EXPECT_EQ(StampText(photo, mark), (TRect{0, 0, 600, 400})) << angle;
    for (TRect quarter : {TRect{0, 0, 300, 200}, TRect{300, 0, 600, 200},
                          TRect{0, 200, 300, 400}, TRect{300, 200, 600, 400}})
      EXPECT_GT(ChangeFrom(photo, 0, quarter).Pixels, 50) << angle;
  }
  TImage photo = PatternImage(200, 100);
  TTextMark clear = Mark("Tile", 12, 0, 0);
  clear.Tile = true;
  EXPECT_EQ(StampText(photo, clear), (TRect{0, 0, 200, 100}));
  EXPECT_EQ(photo.Data(), PatternImage(200, 100).Data());
}

// The grid: one mark where the centred mark goes, the next one pitch = width × (1 + gap)
// along, the next row two heights down and shifted by half a pitch.
TEST(StyledText, TiledGridIsCentredAndStaggered) {
  for (int gap : {0, 100}) {
    TImage single = SolidImage(600, 400, kGrey), tiled = single;
    TTextMark mark = Mark("Ab", 12, 4, 255);
    const TRect centre = StampText(single, mark);
    const TTextExtent extent = MeasureText("Ab", mark.Font);
    mark.Tile = true;
    mark.TileGap = gap;
    StampText(tiled, mark);
    const int pitch = extent.Width * (100 + gap) / 100;
    const std::pair<int, int> shifts[] = {{0, 0}, {pitch, 0}, {-pitch, 0},
                                          {pitch / 2, 2 * extent.Height}};
    for (auto [dx, dy] : shifts)
      for (int y = centre.Top; y < centre.Bottom; ++y)
        for (int x = centre.Left; x < centre.Right; ++x)
          ASSERT_EQ(tiled.PixelColor(x + dx, y + dy), single.PixelColor(x, y))
              << gap << " " << dx << "," << dy << " at " << x << "," << y;
  }
}

}  // namespace
