// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Watermark.h"
#include "tests/engine/EngineTestUtil.h"

namespace {

// Black photos of the sizes marks are sized against; flat, so any change is the mark.
struct TPhotoSize {
  const char* Name;
  int Width, Height;
};
constexpr TPhotoSize kPhotos[] = {
    {"12 MP landscape", 4000, 3000}, {"24 MP portrait", 4000, 6000}, {"1 MP", 1200, 800}};

int Shorter(const TPhotoSize& p) { return std::min(p.Width, p.Height); }

int Relative(int tenths, const TPhotoSize& p) {
  return static_cast<int>(std::lround(tenths * Shorter(p) / 1000.0));
}

TEST(RelativeToPhoto, TenthsOfAPercentOfTheShorterSide) {
  EXPECT_EQ(RelativeToPhoto(40, 6000, 4000), 160);
  EXPECT_EQ(RelativeToPhoto(40, 3000, 4000), 120);
  EXPECT_EQ(RelativeToPhoto(25, 1200, 801), 20);  // 20.025
  EXPECT_EQ(RelativeToPhoto(15, 100, 100), 2);    // 1.5 rounds up
  EXPECT_EQ(RelativeToPhoto(0, 4000, 3000), 0);
}

// The same mark on three photos: its inked height keeps its share of the shorter side, and the
// indents are in the same unit.
TEST(RelativeSize, TextKeepsItsShareOfThePhoto) {
  TTextMark mark{"HHHH", {"DejaVu Sans", 12, 0xFFFFFF, {}}, 0, 255, 25, 10};
  mark.RelSize = 40;
  std::vector<double> shares;
  for (const TPhotoSize& size : kPhotos) {
    TImage photo(size.Width, size.Height);
    const TRect rect = StampText(photo, mark);
    EXPECT_EQ(rect.Left, Relative(25, size)) << size.Name;
    EXPECT_EQ(rect.Top, Relative(10, size)) << size.Name;
    const TChange ink = ChangeFrom(photo, 0, rect);
    ASSERT_GT(ink.Pixels, 0) << size.Name;
    shares.push_back(static_cast<double>(ink.Box.Bottom - ink.Box.Top) / Shorter(size));
  }
  const auto [low, high] = std::minmax_element(shares.begin(), shares.end());
  EXPECT_LT(*high / *low, 1.03);
  // Capitals are about three quarters of the character height, 4 % of the shorter side.
  EXPECT_NEAR(*low, 0.04 * 0.73, 0.006);
}

// A character height of exactly the point size's pixels draws exactly the point-size mark.
TEST(RelativeSize, TextAtThePointSizesHeightIsTheSameMark) {
  // 12 points are 16 pixels: 40 tenths of a percent of 400; indents 20 and 10 likewise.
  for (int pos : {0, 1, 2, 4, 6, 8}) {
    const TImage original = PatternImage(600, 400);
    TImage byPoints = original, byShare = original;
    const TTextMark points{"Same Mark", {"DejaVu Sans", 12, 0x30C0F0, {}}, pos, 180, 20, 10};
    TTextMark share{"Same Mark", {"DejaVu Sans", 12, 0x30C0F0, {}}, pos, 180, 50, 25};
    share.RelSize = 40;
    share.OutlineColor = 0xFF00FF;  // no outline, no shadow: the colour is not used
    share.TileGap = 80;             // not tiled: the gap is not used
    EXPECT_EQ(StampText(byPoints, points), StampText(byShare, share)) << pos;
    EXPECT_EQ(byPoints.Data(), byShare.Data()) << pos;
  }
}

// The logo's longer side keeps its share of the shorter side, growing or shrinking.
TEST(RelativeSize, LogoKeepsItsShareOfThePhoto) {
  const TImage logo = PatternImage(50, 20);
  for (int relSize : {10, 100})
    for (const TPhotoSize& size : kPhotos) {
      TImage photo(size.Width, size.Height);
      const auto rect = StampLogo(photo, {&logo, 0, 200, 30, 15, false, relSize});
      ASSERT_TRUE(rect) << size.Name;
      const int longSide = Relative(relSize, size);
      const int shortSide = static_cast<int>(std::lround(longSide * 20.0 / 50));
      EXPECT_EQ(*rect, (TRect{Relative(30, size), Relative(15, size),
                              Relative(30, size) + longSide, Relative(15, size) + shortSide}))
          << size.Name << " " << relSize;
      const TChange ink = ChangeFrom(photo, 0, {0, 0, size.Width, size.Height});
      EXPECT_EQ(ink.Box, *rect) << size.Name << " " << relSize;
    }
}

// Resampled, not repeated: a two-colour logo comes out with shades between black and white,
// and a clear half of a logo stays clear.
TEST(RelativeSize, LogoIsResampledWithItsAlpha) {
  TImage stripes(8, 4, TPixelFormat::Bit1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) stripes.SetPixelColor(x, y, x % 2 ? 0xFFFFFF : 0);
  TImage photo(1000, 500);
  const auto rect = StampLogo(photo, {&stripes, 0, 255, 0, 0, false, 100});
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->Right - rect->Left, 50);
  int shades = 0;
  for (int x = rect->Left; x < rect->Right; ++x) {
    const uint32_t c = photo.PixelColor(x, rect->Top + 5);
    shades += (c & 0xFF) > 20 && (c & 0xFF) < 230;
  }
  EXPECT_GT(shades, 10);

  TImage halfClear = SolidImage(20, 10, 0x0000FF);
  halfClear.AddAlpha(255);
  for (int y = 0; y < 10; ++y) std::fill_n(halfClear.AlphaRow(y), 10, 0);
  TImage marked = SolidImage(400, 400, 0x00FF00);
  const auto grown = StampLogo(marked, {&halfClear, 0, 200, 0, 0, false, 200});
  ASSERT_TRUE(grown);
  ASSERT_EQ(*grown, (TRect{0, 0, 80, 40}));
  // Away from the seam, where Lanczos rings, the clear half is untouched and the other blended.
  EXPECT_EQ(ChangeFrom(marked, 0x00FF00, {0, 0, 30, 40}).Pixels, 0);
  for (int x = 50; x < 80; ++x)
    EXPECT_EQ(marked.PixelColor(x, 20), BlendColor(0x00FF00, 0x0000FF, 200)) << x;
}

TEST(RelativeSize, FittedLogoIgnoresItAndTooLargeALogoIsLeftOut) {
  const TImage logo = PatternImage(30, 20);
  const TImage original = PatternImage(300, 200);
  TImage fitted = original, sized = original;
  EXPECT_EQ(StampLogo(fitted, {&logo, kPosFitted, 150, 0, 0, false}),
            StampLogo(sized, {&logo, kPosFitted, 150, 0, 0, false, 100}));
  EXPECT_EQ(fitted.Data(), sized.Data());
  // Longer than the photo is wide: nothing.
  TImage photo = original;
  EXPECT_FALSE(StampLogo(photo, {&logo, 4, 150, 0, 0, false, 1600}));
  // Wider than the photo's shorter side but within the photo: stamped.
  EXPECT_TRUE(StampLogo(photo, {&logo, 4, 150, 0, 0, false, 1400}));
}

}  // namespace
