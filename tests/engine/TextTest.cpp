// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "engine/Watermark.h"
#include "tests/engine/EngineTestUtil.h"

namespace {

// Where a stamp changed the photo.
struct TInk {
  int Pixels = 0;
  TRect Box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
};

TInk InkOf(const TImage& before, const TImage& after) {
  TInk ink;
  for (int y = 0; y < after.Height(); ++y)
    for (int x = 0; x < after.Width(); ++x)
      if (after.PixelColor(x, y) != before.PixelColor(x, y)) {
        ++ink.Pixels;
        ink.Box = {std::min(ink.Box.Left, x), std::min(ink.Box.Top, y),
                   std::max(ink.Box.Right, x + 1), std::max(ink.Box.Bottom, y + 1)};
      }
  return ink;
}

TTextFont Font(int32_t color = 0xFFFFFF, int32_t size = 12, TFontStyle style = {}) {
  return {"Arial Black", size, color, style};
}

bool Inside(TRect inner, TRect outer) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

TEST(FontPixelHeight, FollowsThePointSizeAt96Dpi) {
  const std::pair<int32_t, int32_t> cases[] = {{12, 16}, {9, 12},   {10, 13}, {11, 15},
                                               {72, 96}, {0, 1},    {-5, 1},
                                               {INT32_MAX, kMaxFontPixels}};
  for (auto [points, pixels] : cases) EXPECT_EQ(FontPixelHeight(points), pixels) << points;
}

TEST(StampText, SameTextHeightAndPixelsOnASmallAndAHugePhoto) {
  TImage small(300, 200), huge(6000, 4000);
  const TRect smallRect = StampText(small, {"Watermark", Font(), 1, 255, 20, 20});
  const TRect hugeRect = StampText(huge, {"Watermark", Font(), 1, 255, 20, 20});
  const TTextExtent extent = MeasureText("Watermark", Font());

  for (auto [rect, width] : {std::pair{smallRect, 300}, std::pair{hugeRect, 6000}}) {
    EXPECT_EQ(rect.Top, 20);
    EXPECT_EQ(rect.Bottom - rect.Top, extent.Height);
    EXPECT_EQ(rect.Left, width / 2 - extent.Width / 2);
    EXPECT_EQ(rect.Right, width / 2 + extent.Width / 2);
  }
  for (int y = smallRect.Top; y < smallRect.Bottom; ++y)
    for (int x = 0; x < smallRect.Right - smallRect.Left; ++x)
      ASSERT_EQ(small.PixelColor(smallRect.Left + x, y), huge.PixelColor(hugeRect.Left + x, y));

  const TInk ink = InkOf(TImage(300, 200), small);
  EXPECT_TRUE(Inside(ink.Box, smallRect));
  // 12 points are 16 pixels: the capitals of a heavy face reach well over half of that.
  EXPECT_GE(ink.Box.Bottom - ink.Box.Top, 9);
  EXPECT_LE(ink.Box.Bottom - ink.Box.Top, 16);
}

TEST(StampText, CellHeightGrowsWithThePointSize) {
  const int h12 = MeasureText("Hg", Font(0xFFFFFF, 12)).Height;
  const int h24 = MeasureText("Hg", Font(0xFFFFFF, 24)).Height;
  EXPECT_GE(h12, 16);
  EXPECT_NEAR(h24, 2 * h12, 2);
}

TEST(StampText, FullyCoveredPixelsTakeThePlainBlendAndEdgesOnlyTheFontColour) {
  TImage photo(200, 80);
  StampText(photo, {"HIH", Font(0xFFFFFF, 24), 4, 255, 0, 0});
  int full = 0, partial = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t c = photo.PixelColor(x, y);
      ASSERT_EQ(c, (c & 0xFF) * 0x010101u);
      ASSERT_LE(c & 0xFF, 254u);
      full += (c & 0xFF) == 254;
      partial += (c & 0xFF) > 0 && (c & 0xFF) < 254;
    }
  EXPECT_GT(full, 20);
  EXPECT_GT(partial, 0);
}

// Red text on green: with coverage as alpha every pixel is a mix of the two and nothing else.
// A grey key background blended at the letters' edges would bring blue in.
TEST(StampText, NoGreyFringeAroundTheLetters) {
  TImage photo = SolidImage(240, 60, 0x00FF00);
  StampText(photo, {"Fringe Wax", Font(0x0000FF, 20), 4, 200, 0, 0});
  int mixed = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 240; ++x) {
      const uint32_t c = photo.PixelColor(x, y);
      const uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = c >> 16;
      ASSERT_EQ(blue, 0u) << x << "," << y;
      ASSERT_GE(red + green, 254u) << x << "," << y;
      mixed += red > 0;
    }
  EXPECT_GT(mixed, 50);
}

TEST(StampText, GreyTextIsStampedLikeAnyOtherColour) {
  TImage white(200, 60), grey(200, 60);
  StampText(white, {"Grey Text", Font(0xFFFFFF, 16), 4, 255, 0, 0});
  StampText(grey, {"Grey Text", Font(0x808080, 16), 4, 255, 0, 0});
  int stamped = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t c = grey.PixelColor(x, y);
      ASSERT_EQ(c, (c & 0xFF) * 0x010101u);
      ASSERT_LE(c & 0xFF, 0x7Fu);
      // The same coverage stamps the same pixels whatever the colour.
      ASSERT_EQ(c != 0, white.PixelColor(x, y) != 0) << x << "," << y;
      stamped += c != 0;
    }
  EXPECT_GT(stamped, 50);
}

TEST(StampText, TextWiderThanThePhotoIsCutAtTheLeftEdge) {
  const std::string text = "A rather long line of text, much wider than the photo";
  for (int pos : {2, 5, 8}) {
    const TImage original = PatternImage(120, 60);
    TImage photo = original;
    const TRect rect = StampText(photo, {text, Font(), pos, 200, 10, 5});
    EXPECT_LT(rect.Left, 0) << pos;
    EXPECT_EQ(rect.Right, 110) << pos;
    const TInk ink = InkOf(original, photo);
    EXPECT_GT(ink.Pixels, 0) << pos;
    EXPECT_TRUE(Inside(ink.Box, {0, rect.Top, 110, rect.Bottom})) << pos;
  }
}

TEST(StampText, OddWidthAtACentredPositionLosesTheLastColumn) {
  for (const char* text : {"W", "Wa", "Wat", "Wate", "Water", "Waterm"}) {
    const int width = MeasureText(text, Font()).Width;
    const TRect centred = PlaceOverlay(400, 100, width, 10, 1, 0, 0);
    TImage photo(400, 100);
    const TRect rect = StampText(photo, {text, Font(), 1, 255, 0, 0});
    EXPECT_EQ(rect.Left, centred.Left);
    EXPECT_EQ(rect.Right - rect.Left, width - width % 2) << text;
    EXPECT_TRUE(Inside(InkOf(TImage(400, 100), photo).Box, rect)) << text;
  }
}

// On an installed book face: a heavy face drawn in place of a missing one is bold already.
TEST(StampText, EachStyleChangesTheGlyphs) {
  auto font = [](TFontStyle style) { return TTextFont{"DejaVu Sans", 20, 0xFFFFFF, style}; };
  TImage regular(300, 60);
  StampText(regular, {"Style", font({}), 0, 255, 4, 4});
  const TFontStyle styles[] = {{.Bold = true}, {.Italic = true}, {.Underline = true},
                               {.StrikeOut = true}};
  for (const TFontStyle& style : styles) {
    TImage styled(300, 60);
    StampText(styled, {"Style", font(style), 0, 255, 4, 4});
    EXPECT_GT(InkOf(regular, styled).Pixels, 0);
  }
}

TEST(StampText, NothingIsStampedAtIntensityZeroOrOutsideTheGrid) {
  const TImage original = PatternImage(200, 60);
  for (auto [pos, intensity] : {std::pair{1, 0}, std::pair{1, 256}, std::pair{9, 255},
                                std::pair{-1, 255}}) {
    TImage photo = original;
    const TRect rect = StampText(photo, {"Nothing", Font(), pos, intensity, 0, 0});
    EXPECT_EQ(InkOf(original, photo).Pixels, 0);
    EXPECT_EQ(rect.IsEmpty(), pos < 0 || pos > 8);
  }
}

}  // namespace

// A face that is not installed is drawn with the closest one of the weight its name says:
// "Arial Black" on a desktop without it comes out heavy, not in a book weight, and the face
// used is named.
TEST(StampText, AMissingHeavyFaceIsDrawnWithAHeavyFaceThatIsThere) {
  if (DrawnFontFace(Font()).empty()) GTEST_SKIP() << "Arial Black is installed here";
  auto inkOf = [](const std::string& face) {
    TImage image(400, 60);
    StampText(image, {"Watermark", {face, 24, 0xFFFFFF, {}}, 0, 255, 0, 0});
    return InkOf(TImage(400, 60), image).Pixels;
  };
  // Both fall to the same installed family; the one named heavy must be the heavier.
  EXPECT_GT(inkOf("Arial Black"), inkOf("No Such Face") * 11 / 10);
  EXPECT_TRUE(DrawnFontFace({"DejaVu Sans", 12, 0, {}}).empty());
}
