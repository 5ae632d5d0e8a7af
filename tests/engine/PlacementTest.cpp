// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <climits>

#include "engine/Watermark.h"

namespace {

// Pairs a position code with the rectangle PlaceOverlay must return; codes outside 0 to 8 expect
// an empty rectangle.
struct TPlaceCase {
  int32_t Pos;
  TRect Expected;
};

// A 101 × 51 mark on a 1000 × 800 photo with margins 20 and 30: odd sizes show that centred axes
// span half(W) ± half(w) and lose the last column and row.
class PlaceOverlayTest : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(PlaceOverlayTest, GivesTheRectangleOfTheGrid) {
  EXPECT_EQ(PlaceOverlay(1000, 800, 101, 51, GetParam().Pos, 20, 30), GetParam().Expected);
}

// Codes run row by row over left, centre and right, then top, middle and bottom. For code 1,
// half(1000) = 500 and half(101) = 50, giving 450 to 550. For code 2, Right = 1000 − 20 = 980 and
// Left = 980 − 101 = 879. For code 6, Bottom = 800 − 30 = 770 and Top = 719.
INSTANTIATE_TEST_SUITE_P(AllCodes, PlaceOverlayTest,
                         ::testing::Values(TPlaceCase{0, {20, 30, 121, 81}},
                                           TPlaceCase{1, {450, 30, 550, 81}},
                                           TPlaceCase{2, {879, 30, 980, 81}},
                                           TPlaceCase{3, {20, 375, 121, 425}},
                                           TPlaceCase{4, {450, 375, 550, 425}},
                                           TPlaceCase{5, {879, 375, 980, 425}},
                                           TPlaceCase{6, {20, 719, 121, 770}},
                                           TPlaceCase{7, {450, 719, 550, 770}},
                                           TPlaceCase{8, {879, 719, 980, 770}},
                                           TPlaceCase{-1, {}}, TPlaceCase{9, {}},
                                           TPlaceCase{1000, {}}));

// Centred, a 300-wide mark spans 50 − 150 = −100 to 200. For code 8 with margins of 5, Right = 95
// and Left = −205, while Bottom = 45 and Top = 35.
TEST(PlaceOverlay, MarkLargerThanThePhotoHangsOverBothEdges) {
  EXPECT_EQ(PlaceOverlay(100, 50, 300, 10, 4, 0, 0), (TRect{-100, 20, 200, 30}));
  EXPECT_EQ(PlaceOverlay(100, 50, 300, 10, 8, 5, 5), (TRect{-205, 35, 95, 45}));
}

// With margins of INT32_MAX, code 0 clamps Left and Right to INT32_MAX. For code 8, Right = 1 −
// INT32_MAX, and Left would be 100 less, below INT32_MIN, so it is clamped to INT32_MIN.
TEST(PlaceOverlay, HugeMarginsSaturateInsteadOfWrapping) {
  const TRect rect = PlaceOverlay(1000, 800, 100, 50, 0, INT32_MAX, INT32_MAX);
  EXPECT_EQ(rect.Left, INT32_MAX);
  EXPECT_EQ(rect.Right, INT32_MAX);
  EXPECT_TRUE(rect.IsEmpty());
  EXPECT_EQ(PlaceOverlay(1, 1, 100, 50, 8, INT32_MAX, INT32_MAX),
            (TRect{INT32_MIN, INT32_MIN, 1 - INT32_MAX, 1 - INT32_MAX}));
}

}  // namespace
