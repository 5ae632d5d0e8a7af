// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "imagelib/Image.h"

namespace {

// Gives every pixel a distinct colour that is never 0: 0x010000 * (y + 1) + (x + 1). Pixel (2, 1)
// becomes 0x020003. The CopyRect cases depend on this: a freshly made target reads 0, so copied
// pixels can be told apart from untouched ones.
TImage Numbered(int w, int h) {
  TImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.SetPixelColor(x, y, static_cast<uint32_t>(0x010000 * (y + 1) + (x + 1)));
  return image;
}

}  // namespace

// The passing 20000 x 20000 check sets the limit at 400 million pixels, inclusive. The 30000 x
// 30000 image is over it. A width of 2^40, far beyond int range, is refused by the 64-bit check as
// well.
TEST(Image, RefusesSizesBeyondTheLimitBeforeAllocating) {
  EXPECT_THROW(TImage(0, 10), TImageError);
  EXPECT_THROW(TImage(10, -1), TImageError);
  EXPECT_THROW(TImage(30000, 30000), TImageError);  // 900 megapixels
  EXPECT_THROW(CheckImageSize(int64_t(1) << 40, 1), TImageError);
  EXPECT_NO_THROW(CheckImageSize(20000, 20000));     // exactly the limit
}

TEST(Image, OneBitImagesHoldWhiteAsOneAndConvertTo24Bit) {
  TImage image(10, 2, TPixelFormat::Bit1);
  // Ten pixels at one bit each need 10 bits, so each row is rounded up to 2 bytes.
  EXPECT_EQ(image.Stride(), 2u);
  image.SetPixelColor(0, 0, 0xFFFFFF);
  image.SetPixelColor(9, 1, 0xFFFFFF);
  // The first pixel of a row is the most significant bit of byte 0, so it reads 0x80. Pixel 9 is
  // the second pixel of byte 1, so it reads 0x40.
  EXPECT_EQ(image.Row(0)[0], 0x80);
  EXPECT_EQ(image.Row(1)[1], 0x40);
  image.ConvertTo24Bit();
  EXPECT_EQ(image.BitsPerPixel(), 24);
  EXPECT_EQ(image.PixelColor(0, 0), 0xFFFFFFu);
  EXPECT_EQ(image.PixelColor(1, 0), 0u);
  EXPECT_EQ(image.PixelColor(9, 1), 0xFFFFFFu);
}

TEST(Image, CopyRectClipsAtEveryEdge) {
  struct TCase {
    TRect Rect;
    int DestX, DestY;
    // Rect holds Left, Top, Right and Bottom, with Right and Bottom exclusive, so {2, 1, 2, 3} has
    // zero width. Take the case with Rect {-3, -2, 4, 3} at destination 0, 0. Source pixel (0, 0)
    // lands at (3, 2), and the copy stops at the target's 6 x 5 edge.
    int CopiedLeft, CopiedTop, CopiedRight, CopiedBottom;  // in the destination
  } cases[] = {
      {{0, 0, 4, 3}, 0, 0, 0, 0, 4, 3},
      {{0, 0, 4, 3}, 5, 4, 5, 4, 6, 5},      // runs over the right and bottom edges
      {{0, 0, 4, 3}, -2, -1, 0, 0, 2, 2},    // starts left of and above the target
      {{-3, -2, 4, 3}, 0, 0, 3, 2, 6, 5},    // rectangle reaches outside the source
      {{2, 1, 2, 3}, 0, 0, 0, 0, 0, 0},      // empty
      {{0, 0, 4, 3}, 6, 0, 0, 0, 0, 0},      // entirely outside
  };
  const TImage source = Numbered(4, 3);
  for (const auto& c : cases) {
    TImage target(6, 5);
    target.CopyRect(source, c.Rect, c.DestX, c.DestY);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        // A destination pixel is mapped back to the source by removing the destination offset and
        // adding the rectangle's origin. In the case above, (3, 2) reads source (0, 0).
        const bool copied = x >= c.CopiedLeft && x < c.CopiedRight && y >= c.CopiedTop && y < c.CopiedBottom;
        // The rectangle's top-left corner lands on (DestX, DestY).
        const uint32_t expected =
            copied ? source.PixelColor(x - c.DestX + c.Rect.Left, y - c.DestY + c.Rect.Top) : 0u;
        EXPECT_EQ(target.PixelColor(x, y), expected) << "case dest " << c.DestX << "," << c.DestY
                                                     << " at " << x << "," << y;
      }
  }
}

// Copying from a one-bit image writes pure black or pure white. It also overwrites the existing
// 0x123456 with black, because a 0 bit counts as a colour and not as transparency.
TEST(Image, CopyRectFromOneBitGivesWhiteAndBlack) {
  TImage logo(3, 1, TPixelFormat::Bit1);
  logo.SetPixelColor(1, 0, 0xFFFFFF);
  TImage target(3, 1);
  target.SetPixelColor(0, 0, 0x123456);
  target.CopyRect(logo, {0, 0, 3, 1}, 0, 0);
  EXPECT_EQ(target.PixelColor(0, 0), 0u);
  EXPECT_EQ(target.PixelColor(1, 0), 0xFFFFFFu);
  EXPECT_EQ(target.PixelColor(2, 0), 0u);
}

TEST(Image, SetCanvasSizeKeepsContentAtItsAlignment) {
  const TImage source = Numbered(2, 2);
  TImage topLeft = source;
  topLeft.SetCanvasSize(4, 3, TCanvasAlign::TopLeft, 0x0000FF);
  EXPECT_EQ(topLeft.PixelColor(1, 1), source.PixelColor(1, 1));
  EXPECT_EQ(topLeft.PixelColor(2, 0), 0x0000FFu);
  EXPECT_EQ(topLeft.PixelColor(0, 2), 0x0000FFu);

  TImage centred = source;
  centred.SetCanvasSize(5, 4, TCanvasAlign::Center, 0xFF0000);
  EXPECT_EQ(centred.PixelColor(1, 1), source.PixelColor(0, 0));  // offsets 3/2 and 2/2 round down
  EXPECT_EQ(centred.PixelColor(2, 2), source.PixelColor(1, 1));
  EXPECT_EQ(centred.PixelColor(0, 0), 0xFF0000u);
  EXPECT_EQ(centred.PixelColor(4, 3), 0xFF0000u);

  // Shrinking with Center crops the image. The offset is (2 - 4) / 2 = -1, so target (0, 0) shows
  // source (1, 1).
  TImage shrunk = Numbered(4, 4);
  shrunk.SetCanvasSize(2, 2, TCanvasAlign::Center, 0);
  EXPECT_EQ(shrunk.PixelColor(0, 0), Numbered(4, 4).PixelColor(1, 1));
}

TEST(Image, ApplyOrientationTurnsEveryExifOrientationUpright) {
  // Where the stored top-left and top-right pixels of a 3 x 2 image end up when shown upright.
  struct TCase {
    int Orientation;
    // W and H are the size after turning. Orientations 5 to 8 swap the axes, so 3 x 2 becomes 2 x
    // 3.
    int W, H;
    int TlX, TlY, TrX, TrY;
  } cases[] = {
      {1, 3, 2, 0, 0, 2, 0}, {2, 3, 2, 2, 0, 0, 0}, {3, 3, 2, 2, 1, 0, 1}, {4, 3, 2, 0, 1, 2, 1},
      {5, 2, 3, 0, 0, 0, 2}, {6, 2, 3, 1, 0, 1, 2}, {7, 2, 3, 1, 2, 1, 0}, {8, 2, 3, 0, 2, 0, 0},
  };
  for (const auto& c : cases) {
    for (TPixelFormat format : {TPixelFormat::Rgb24, TPixelFormat::Bit1}) {
      TImage image(3, 2, format);
      image.SetPixelColor(0, 0, 0xFFFFFF);
      // Only the Rgb24 image gets a green pixel, since a one-bit image can hold only black and
      // white; the Bit1 pass checks the white corner alone.
      if (format == TPixelFormat::Rgb24) image.SetPixelColor(2, 0, 0x00FF00);
      image.ApplyOrientation(c.Orientation);
      ASSERT_EQ(image.Width(), c.W) << c.Orientation;
      ASSERT_EQ(image.Height(), c.H) << c.Orientation;
      EXPECT_EQ(image.PixelColor(c.TlX, c.TlY), 0xFFFFFFu) << "orientation " << c.Orientation;
      if (format == TPixelFormat::Rgb24) {
        EXPECT_EQ(image.PixelColor(c.TrX, c.TrY), 0x00FF00u) << "orientation " << c.Orientation;
      }
    }
  }
}

// A photo larger than the tiles the turn copies in, with a ragged edge: every pixel must land
// where the pixel-by-pixel turn (the one images with alpha take) puts it.
TEST(Image, TurningALargePhotoMatchesThePixelByPixelTurn) {
  // Keeps buffer reuse switched on for the whole loop, the same switch that gates Unfilled in the
  // last test.
  const TPixelBufferReuse reuse;
  for (int orientation = 2; orientation <= 8; ++orientation) {
    TImage photo(150, 67);
    for (int y = 0; y < photo.Height(); ++y)
      for (int x = 0; x < photo.Width(); ++x)
        photo.SetPixelColor(x, y, static_cast<uint32_t>(x | (y << 8) | ((x * y & 0xFF) << 16)));
    TImage reference = photo;
    // The opaque alpha channel sends the reference through the pixel-by-pixel turn. The alpha
    // values themselves stay out of the comparison.
    reference.AddAlpha(255);
    photo.ApplyOrientation(orientation);
    reference.ApplyOrientation(orientation);
    ASSERT_EQ(photo.Width(), reference.Width()) << orientation;
    ASSERT_EQ(photo.Height(), reference.Height()) << orientation;
    EXPECT_EQ(photo.Data(), reference.Data()) << "orientation " << orientation;
  }
}

TEST(Image, UnfilledTakesARecycledBufferOnlyWhileReuseIsOn) {
  TImage outside(16, 8);
  // Reuse is off here, so Unfilled below must still return a buffer of its own size: 7 * 3 pixels
  // * 3 bytes, with no row padding.
  TImage::Recycle(std::move(outside));
  EXPECT_TRUE(outside.IsEmpty());
  const TImage fresh = TImage::Unfilled(7, 3);
  EXPECT_EQ(fresh.Width(), 7);
  EXPECT_EQ(fresh.Height(), 3);
  EXPECT_EQ(fresh.Data().size(), 7u * 3 * 3);

  const TPixelBufferReuse reuse;
  TImage large(64, 32);
  const uint8_t* buffer = large.Data().data();
  TImage::Recycle(std::move(large));
  EXPECT_TRUE(large.IsEmpty());
  // The pool keeps the 6144-byte buffer and does not swap it for the 48-byte one.
  TImage::Recycle(TImage(4, 4));  // smaller: the larger buffer stays
  // 128 x 64 needs 24576 bytes, more than the pooled buffer holds, so it gets a new one.
  const TImage tooLarge = TImage::Unfilled(128, 64);
  EXPECT_NE(tooLarge.Data().data(), buffer);
  // 32 x 16 needs 1536 bytes and takes the pooled buffer. Stride and size then follow the
  // requested size, not the buffer's capacity.
  TImage reused = TImage::Unfilled(32, 16);
  EXPECT_EQ(reused.Data().data(), buffer);
  EXPECT_EQ(reused.Stride(), 32u * 3);
  EXPECT_EQ(reused.Data().size(), 32u * 16 * 3);
}
