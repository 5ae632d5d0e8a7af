// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "engine/Watermark.h"
#include "tests/engine/EngineTestUtil.h"

namespace {

// One grey level each for the photo, the overlay and the expected result, plus the intensity;
// every byte of the blended photo must come out as Expected.
struct TChannelCase {
  int Photo, Overlay, Intensity, Expected;
};

class BlendChannelTest : public ::testing::TestWithParam<TChannelCase> {};

// The expected values fit photo + (overlay − photo) × (intensity & 255) / 256, rounded down. For
// example, 0 + 255 × 255 / 256 = 254.004 gives 254, and 200 − 200 × 255 / 256 = 0.78 gives 0.
TEST_P(BlendChannelTest, RoundsTowardMinusInfinity) {
  const TChannelCase& c = GetParam();
  // Multiplying by 0x010101 repeats v in all three colour bytes, so a single byte check covers
  // every channel.
  const auto grey = [](int v) { return static_cast<uint32_t>(v * 0x010101); };
  TImage photo = SolidImage(3, 2, grey(c.Photo));
  BlendOverlay(photo, SolidImage(3, 2, grey(c.Overlay)), c.Intensity, kNoKey, {0, 0, 3, 2});
  // ASSERT stops at the first wrong byte, so a broken blend reports once, not for each of the
  // photo's bytes.
  for (uint8_t byte : photo.Data()) ASSERT_EQ(byte, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlendChannelTest,
    ::testing::Values(TChannelCase{0, 255, 255, 254},    // white at full intensity stops short
                      TChannelCase{0, 200, 255, 199},    // rising stops one step short
                      TChannelCase{200, 0, 255, 0},      // falling reaches the overlay
                      TChannelCase{101, 0, 1, 100},      // a negative step rounds down
                      TChannelCase{0, 1, 255, 0},
                      TChannelCase{100, 200, 0, 100},    // intensity 0 stamps nothing
                      TChannelCase{100, 200, 256, 100},  // only the low byte counts
                      TChannelCase{100, 200, 384, 150},
                      TChannelCase{100, 200, -1, 199},
                      TChannelCase{100, 0, 128, 50}));

// Name becomes the suffix of the instantiated test's name. Rect is read as Left, Top, Right,
// Bottom, which may reach past the photo or be empty.
struct TClipCase {
  const char* Name;
  TRect Rect;
};

// A 10 × 8 photo, a 4 × 3 overlay placed at the rectangle's corner: every pixel of the photo
// is checked against what the rule gives for it.
class BlendClipTest : public ::testing::TestWithParam<TClipCase> {};

// A pixel is stamped only if it lies inside the rectangle and within the 4 × 3 overlay measured
// from the rectangle's top-left corner. Offsets cannot go negative there, because x ≥ Left and y ≥
// Top are checked first.
TEST_P(BlendClipTest, StampsOnlyWhereRectanglePhotoAndOverlayMeet) {
  const TRect rect = GetParam().Rect;
  const TImage original = PatternImage(10, 8);
  TImage overlay(4, 3);
  // Each overlay pixel gets its own colour, so an overlay shifted by even one pixel gives a
  // different expected colour.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) overlay.SetPixelColor(x, y, 0x102030u * (x + 1) + 0x0A0B0Cu * y);
  TImage photo = original;
  BlendOverlay(photo, overlay, 200, kNoKey, rect);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      const int ox = x - rect.Left, oy = y - rect.Top;
      const bool stamped = x >= rect.Left && x < rect.Right && y >= rect.Top &&
                           y < rect.Bottom && ox < 4 && oy < 3;
      const uint32_t before = original.PixelColor(x, y);
      ASSERT_EQ(photo.PixelColor(x, y),
                stamped ? BlendColor(before, overlay.PixelColor(ox, oy), 200) : before)
          << "pixel " << x << "," << y;
    }
}

// The rectangles cross each edge and corner of the photo, miss it entirely, are narrower or wider
// than the overlay, or have zero or negative size.
INSTANTIATE_TEST_SUITE_P(
    Rects, BlendClipTest,
    ::testing::Values(TClipCase{"Inside", {3, 2, 7, 5}}, TClipCase{"OverLeft", {-2, 2, 2, 5}},
                      TClipCase{"OverTop", {3, -2, 7, 1}}, TClipCase{"OverRight", {8, 2, 12, 5}},
                      TClipCase{"OverBottom", {3, 6, 7, 9}},
                      TClipCase{"OverTopLeft", {-3, -1, 1, 2}},
                      TClipCase{"OverBottomRight", {8, 7, 12, 10}},
                      TClipCase{"FullyOutside", {20, 20, 24, 23}},
                      TClipCase{"NarrowerThanOverlay", {3, 2, 5, 4}},
                      TClipCase{"WiderThanOverlay", {3, 2, 10, 8}},
                      TClipCase{"EmptyWidth", {5, 2, 5, 5}},
                      TClipCase{"NegativeWidth", {5, 2, 3, 5}},
                      TClipCase{"EmptyHeight", {3, 6, 7, 6}}),
    [](const auto& info) { return std::string(info.param.Name); });

// With key 0x808080, overlay pixels 0 and 2 match it exactly and leave the photo as it was.
// 0x808081 differs by one and is blended, which shows the key must match exactly. With kNoKey, all
// four are blended.
TEST(BlendOverlay, KeyColouredPixelsStayUntouchedUnlessTheKeyMatchesNothing) {
  TImage overlay = SolidImage(4, 1, 0x808080);
  overlay.SetPixelColor(1, 0, 0x0000FF);
  overlay.SetPixelColor(3, 0, 0x808081);
  const TImage original = SolidImage(4, 1, 0x204060);

  TImage keyed = original;
  BlendOverlay(keyed, overlay, 255, 0x808080, {0, 0, 4, 1});
  EXPECT_EQ(keyed.PixelColor(0, 0), 0x204060u);
  EXPECT_EQ(keyed.PixelColor(1, 0), BlendColor(0x204060, 0x0000FF, 255));
  EXPECT_EQ(keyed.PixelColor(2, 0), 0x204060u);
  EXPECT_EQ(keyed.PixelColor(3, 0), BlendColor(0x204060, 0x808081, 255));

  TImage unkeyed = original;
  BlendOverlay(unkeyed, overlay, 255, kNoKey, {0, 0, 4, 1});
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(unkeyed.PixelColor(x, 0), BlendColor(0x204060, overlay.PixelColor(x, 0), 255));
}

// AddAlpha(0) gives a fully transparent alpha channel, which the loop then overwrites per pixel.
TEST(BlendOverlay, OverlayAlphaScalesTheIntensity) {
  TImage overlay = SolidImage(4, 1, 0xFFFFFF);
  overlay.AddAlpha(0);
  const uint8_t alpha[4] = {0, 1, 128, 255};
  for (int x = 0; x < 4; ++x) overlay.AlphaRow(0)[x] = alpha[x];
  TImage photo = SolidImage(4, 1, 0);
  BlendOverlay(photo, overlay, 200, kNoKey, {0, 0, 4, 1});
  // alpha × intensity / 255, rounded: 0, 1, 100, 200.
  const int expected[4] = {0, 1, 100, 200};
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(photo.PixelColor(x, 0), BlendColor(0, 0xFFFFFF, expected[x])) << x;
}

// Row 0 of the one-bit overlay is never set and reads as black. The rectangle's corner (1, 1) puts
// that row on photo row 1 and overlay row 1 on photo row 2.
TEST(BlendOverlay, TwoColourOverlayCountsAsWhiteAndBlack) {
  TImage overlay(10, 2, TPixelFormat::Bit1);
  for (int x = 0; x < 10; ++x) overlay.SetPixelColor(x, 1, x % 3 ? 0xFFFFFF : 0);
  TImage photo = SolidImage(12, 3, 0x808080);
  BlendOverlay(photo, overlay, 255, kNoKey, {1, 1, 11, 3});
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(photo.PixelColor(x + 1, 1), BlendColor(0x808080, 0, 255));
    EXPECT_EQ(photo.PixelColor(x + 1, 2), BlendColor(0x808080, x % 3 ? 0xFFFFFF : 0, 255));
  }
}

// Both an empty rectangle and intensity 0 leave the colours alone. Even so, the one-bit photo must
// come back with 24 bits per pixel, its white and black pixels unchanged.
TEST(BlendOverlay, TwoColourPhotoComesOutWith24BitsEvenWhenNothingIsStamped) {
  for (TRect rect : {TRect{0, 0, 0, 0}, TRect{0, 0, 4, 4}}) {
    TImage photo(9, 4, TPixelFormat::Bit1);
    photo.SetPixelColor(8, 3, 0xFFFFFF);
    BlendOverlay(photo, SolidImage(4, 4, 0x0000FF), 0, kNoKey, rect);
    EXPECT_EQ(photo.BitsPerPixel(), 24);
    EXPECT_EQ(photo.PixelColor(8, 3), 0xFFFFFFu);
    EXPECT_EQ(photo.PixelColor(0, 0), 0u);
  }
}

}  // namespace
