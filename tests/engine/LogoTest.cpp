// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "engine/Watermark.h"
#include "tests/engine/EngineTestUtil.h"

namespace {

// Photo and logo sizes, and the rectangle the fitted logo is expected to cover.
struct TFitCase {
  const char* Name;
  int PhotoW, PhotoH, LogoW, LogoH;
  TRect Expected;
};

class FitLogoTest : public ::testing::TestWithParam<TFitCase> {};

// Every pixel of the fitted rectangle takes the logo pixel at trunc(x × w / nw),
// trunc(y × h / nh); every other pixel stays as it was.
TEST_P(FitLogoTest, ScalesByNearestNeighbourAndCentres) {
  const TFitCase& c = GetParam();
  const TImage logo = PatternImage(c.LogoW, c.LogoH);
  const TImage original = SolidImage(c.PhotoW, c.PhotoH, 0x303030);
  TImage photo = original;
  const auto rect = StampLogo(photo, {&logo, kPosFitted, 150, 20, 20, false});
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect, c.Expected);
  // The fitted size, and the logo pixels stepped per photo pixel. For example, 100 / 640 = 0.15625
  // in WidthLimits.
  const int nw = c.Expected.Right - c.Expected.Left, nh = c.Expected.Bottom - c.Expected.Top;
  const double fx = static_cast<double>(c.LogoW) / nw, fy = static_cast<double>(c.LogoH) / nh;
  for (int y = 0; y < c.PhotoH; ++y)
    for (int x = 0; x < c.PhotoW; ++x) {
      const int tx = x - rect->Left, ty = y - rect->Top;
      const bool inside = tx >= 0 && tx < nw && ty >= 0 && ty < nh;
      // Inside the rectangle, the nearest logo pixel is blended at intensity 150; outside it, the
      // flat grey stays.
      const uint32_t expected =
          inside ? BlendColor(0x303030,
                              logo.PixelColor(static_cast<int>(tx * fx), static_cast<int>(ty * fy)),
                              150)
                 : 0x303030u;
      ASSERT_EQ(photo.PixelColor(x, y), expected) << x << "," << y;
    }
}

// A fitted logo whose white stays clear: clear runs short and long, at the edges and inside,
// and a row that is all clear. Every clear pixel keeps the photo's; every other one is blended.
TEST(FitLogo, ClearRunsOfATransparentLogoLeaveThePhotoAsItIs) {
  // The runs alternate clear and coloured, so the coloured runs are 5, 32 and 100 pixels wide. The
  // total width is 205, and logo row 1 stays all white.
  const int runs[] = {1, 5, 31, 32, 33, 100, 3};  // clear, coloured, clear, ... in turn
  int width = 0;
  for (int run : runs) width += run;
  constexpr uint32_t kWhite = 0xFFFFFF;
  TImage logo = SolidImage(width, 2, kWhite);
  for (int i = 0, x = 0; i < static_cast<int>(std::size(runs)); x += runs[i++])
    if (i % 2 == 1)
      for (int k = x; k < x + runs[i]; ++k) logo.SetPixelColor(k, 0, 0x2060A0 + k);
  // Exactly twice the logo's size, so the fitted logo fills the photo and each logo pixel covers a
  // 2 × 2 block.
  const TImage original = PatternImage(2 * width, 4);
  TImage photo = original;
  const auto rect = StampLogo(photo, {&logo, kPosFitted, 150, 0, 0, true});
  ASSERT_TRUE(rect);
  ASSERT_EQ(*rect, (TRect{0, 0, 2 * width, 4}));
  for (int y = 0; y < photo.Height(); ++y)
    for (int x = 0; x < photo.Width(); ++x) {
      const uint32_t under = original.PixelColor(x, y);
      const uint32_t over = logo.PixelColor(x / 2, y / 2);
      const uint32_t expected = over == kWhite ? under : BlendColor(under, over, 150);
      ASSERT_EQ(photo.PixelColor(x, y), expected) << x << "," << y;
    }
}

// OddRemainders worked through: 101 / 7 ≈ 14.4 is below 77 / 3 ≈ 25.7, so the width limits. The
// height is trunc(3 × 101 / 7) = 43 and the top is (77 − 43) / 2 = 17. ThinColumn centres one
// column at (50 − 1) / 2 = 24.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitLogoTest,
    ::testing::Values(TFitCase{"WidthLimits", 640, 480, 100, 50, {0, 80, 640, 400}},
                      TFitCase{"HeightLimits", 640, 480, 100, 100, {80, 0, 560, 480}},
                      TFitCase{"TieTakesTheHeightBranch", 640, 480, 64, 48, {0, 0, 640, 480}},
                      TFitCase{"SameSize", 30, 20, 30, 20, {0, 0, 30, 20}},
                      TFitCase{"OddRemainders", 101, 77, 7, 3, {0, 17, 101, 60}},
                      TFitCase{"ThinColumn", 50, 40, 1, 40, {24, 0, 25, 40}},
                      TFitCase{"ThinRow", 50, 40, 50, 1, {0, 19, 50, 20}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(StampLogo, LogoOnePixelLargerThanThePhotoIsNotStampedAnywhere) {
  const TImage original = PatternImage(40, 30);
  // Each logo exceeds the photo by one pixel in one direction only. Every position from 0 to 9
  // must return no rectangle and leave the data unchanged.
  for (const TImage& logo : {PatternImage(41, 10), PatternImage(10, 31)})
    for (int pos = 0; pos <= 9; ++pos) {
      TImage photo = original;
      EXPECT_FALSE(StampLogo(photo, {&logo, pos, 150, 0, 0, false})) << pos;
      EXPECT_EQ(photo.Data(), original.Data()) << pos;
    }
}

TEST(StampLogo, MissingLogoOrLogoWithoutPixelsIsSkipped) {
  TImage photo = PatternImage(40, 30);
  const TImage empty;
  // A null pointer and an image without pixels are both skipped, at a fitted position and at a
  // grid position alike.
  for (const TImage* logo : {&empty, static_cast<const TImage*>(nullptr)}) {
    EXPECT_FALSE(StampLogo(photo, {logo, kPosFitted, 150, 0, 0, false}));
    EXPECT_FALSE(StampLogo(photo, {logo, kPosTopLeft, 150, 0, 0, false}));
  }
  EXPECT_EQ(photo.Data(), PatternImage(40, 30).Data());
}

// The whole logo is copied to the rectangle's corner; at a centred position with an odd size
// the rectangle is one column and one row short, and those are not stamped.
TEST(StampLogo, GridPositionStampsTheLogoAtItsOwnSize) {
  const TImage logo = PatternImage(101, 3);
  TImage photo = SolidImage(1000, 10, 0);
  const auto rect = StampLogo(photo, {&logo, 4, 200, 20, 20, false});
  ASSERT_TRUE(rect);
  // The centred rectangle is 100 × 2 although the logo is 101 × 3. Photo row 4 takes logo row 0,
  // row 5 takes logo row 1, and column 550 and row 6 stay black.
  EXPECT_EQ(*rect, (TRect{450, 4, 550, 6}));
  for (int x = 440; x < 560; ++x) {
    const bool stamped = x >= 450 && x < 550;
    EXPECT_EQ(photo.PixelColor(x, 5), stamped ? BlendColor(0, logo.PixelColor(x - 450, 1), 200) : 0)
        << x;
  }
  EXPECT_EQ(photo.PixelColor(500, 3), 0u);
  EXPECT_EQ(photo.PixelColor(500, 4), BlendColor(0, logo.PixelColor(50, 0), 200));
  EXPECT_EQ(photo.PixelColor(500, 6), 0u);
}

TEST(StampLogo, WhiteKeyLeavesPureWhiteOutAndStampsNearWhite) {
  TImage logo(4, 1);
  // Pure white, two near-whites and black. With the white key on, only the first pixel keeps the
  // photo; without it, all four are blended.
  const uint32_t colors[4] = {0xFFFFFF, 0xFFFFFE, 0xFEFFFF, 0x000000};
  for (int x = 0; x < 4; ++x) logo.SetPixelColor(x, 0, colors[x]);
  for (int pos : {0, 9}) {
    TImage transparent = SolidImage(4, 1, 0x405060), opaque = transparent;
    StampLogo(transparent, {&logo, pos, 150, 0, 0, true});
    StampLogo(opaque, {&logo, pos, 150, 0, 0, false});
    for (int x = 0; x < 4; ++x) {
      const uint32_t blended = BlendColor(0x405060, colors[x], 150);
      EXPECT_EQ(transparent.PixelColor(x, 0), x == 0 ? 0x405060u : blended) << pos << " " << x;
      EXPECT_EQ(opaque.PixelColor(x, 0), blended) << pos << " " << x;
    }
  }
}

// A logo with a transparent background is not a solid box: its alpha scales the intensity.
TEST(StampLogo, LogoAlphaMultipliesTheIntensity) {
  TImage logo = SolidImage(4, 2, 0x0000FF);
  logo.AddAlpha(255);
  const uint8_t alpha[4] = {0, 64, 255, 0};
  for (int x = 0; x < 4; ++x) logo.AlphaRow(0)[x] = logo.AlphaRow(1)[x] = alpha[x];
  for (int pos : {0, 9}) {
    TImage photo = SolidImage(8, 4, 0x00FF00);
    const auto rect = StampLogo(photo, {&logo, pos, 200, 0, 0, false});
    ASSERT_TRUE(rect);
    // The scale comes from the returned rectangle, so the same check serves a position that keeps
    // the logo's size and one that enlarges it.
    const int scale = (rect->Right - rect->Left) / 4;
    for (int x = 0; x < 4 * scale; ++x) {
      // The logo's alpha scales the intensity with rounding. For example, alpha 64 gives (200 × 64
      // + 127) / 255 = 50, and alpha 0 gives 0, which leaves the photo pixel unchanged.
      const int expectedAlpha = (200 * alpha[x / scale] + 127) / 255;
      EXPECT_EQ(photo.PixelColor(rect->Left + x, rect->Top),
                BlendColor(0x00FF00, 0x0000FF, expectedAlpha))
          << pos << " " << x;
    }
  }
}

TEST(StampLogo, TwoColourLogoIsWhiteAndBlack) {
  TImage logo(5, 2, TPixelFormat::Bit1);
  for (int x = 0; x < 5; ++x) logo.SetPixelColor(x, 0, x % 2 ? 0xFFFFFF : 0);
  for (int pos : {0, 9}) {
    TImage photo = SolidImage(10, 4, 0x808080);
    const auto rect = StampLogo(photo, {&logo, pos, 128, 0, 0, false});
    ASSERT_TRUE(rect);
    const int scale = (rect->Right - rect->Left) / 5;
    // A one-bit logo blends as pure black or pure white; white is not left out here because the
    // white key is off.
    for (int x = 0; x < 5 * scale; ++x)
      EXPECT_EQ(photo.PixelColor(rect->Left + x, rect->Top),
                BlendColor(0x808080, (x / scale) % 2 ? 0xFFFFFF : 0, 128))
          << pos << " " << x;
  }
}

}  // namespace
