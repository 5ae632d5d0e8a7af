// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "batch/Resample.h"
#include "imagelib/Resample.h"
#include "tests/support/TestUtil.h"

namespace {

// The resampling and sharpening rules written out pixel by pixel, without tables, in doubles
// where the rules use them.
int RoundHalfEven(double v) {
  // Rounds to the nearest integer and sends exact halves to the even neighbour: 2.5 gives 2, 3.5
  // gives 4, and -0.5 gives 0 because fmod(-1, 2) is -1.
  const double low = std::floor(v);
  const double rest = v - low;
  if (rest > 0.5) return static_cast<int>(low) + 1;
  if (rest < 0.5) return static_cast<int>(low);
  return static_cast<int>(std::fmod(low, 2.0) == 0.0 ? low : low + 1);
}

double RefSinc(double x) { return x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x); }
// The Lanczos kernel with three lobes: sinc(x)·sinc(x/3) inside |x| < 3, zero outside.
double RefKernel(double x) { return std::fabs(x) < 3 ? RefSinc(x) * RefSinc(x / 3) : 0.0; }

// Reflects an index past either end back into the line, then clamps it: with n = 5, j = -2 gives 2
// and j = 6 gives 3; with n = 1, j = -2 reflects to 2 and is clamped to 0.
int RefSourceIndex(long j, int n) {
  long k = j;
  if (j < 0) k = -j;
  if (j >= n) k = 2L * n - 1 - j;
  if (k < 0) k = 0;
  if (k > n - 1) k = n - 1;
  return static_cast<int>(k);
}

// One line of n values resampled to m.
std::vector<int> RefLine(const std::vector<int>& in, int m) {
  const int n = static_cast<int>(in.size());
  // Lines up first with first and last with last: 7 values to 13 gives s = 12 / 6 = 2, so
  // destination 12 samples source 6; a single value on either side uses m / n instead.
  const double s = (n == 1 || m == 1) ? double(m) / n : double(m - 1) / (n - 1);
  std::vector<int> out(m);
  for (int i = 0; i < m; ++i) {
    const double c = i / s;
    // Enlarging uses the kernel's reach of 3; reducing stretches it to 3 / s source values, so s =
    // 0.25 reaches 12 on each side.
    const double support = s >= 1 ? 3.0 : 3.0 / s;
    long sum = 0, weights = 0;
    for (long j = static_cast<long>(std::floor(c - support));
         j <= static_cast<long>(std::ceil(c + support)); ++j) {
      // Weights are fixed point with 256 as one, each rounded half to even; when reducing, both
      // the argument and the weight are scaled by s, so the stretched kernel still sums to about
      // 256.
      const int w = s >= 1 ? RoundHalfEven(RefKernel(c - j) * 256)
                           : RoundHalfEven(RefKernel((c - j) * s) * 256 * s);
      if (w == 0) continue;
      sum += w * in[RefSourceIndex(j, n)];
      weights += w;
    }
    // Dividing by the sum of the rounded weights keeps a constant line constant; 256 only guards
    // weights that add to zero. The quotient truncates toward zero, and the clamp catches the
    // negative lobes' overshoot.
    long v = sum / (weights == 0 ? 256 : weights);
    out[i] = static_cast<int>(std::min(255L, std::max(0L, v)));
  }
  return out;
}

// Resamples each of three channels separately, rows first into an image of the new width and old
// height, then its columns; the first pass is stored as bytes, so its rounding and clamping feed
// the second.
TImage RefResample(const TImage& src, int newW, int newH) {
  const int w = src.Width(), h = src.Height();
  TImage work(newW, h), out(newW, newH);
  for (int ch = 0; ch < 3; ++ch) {
    for (int y = 0; y < h; ++y) {
      std::vector<int> line(w);
      for (int x = 0; x < w; ++x) line[x] = src.Row(y)[3 * x + ch];
      const auto r = RefLine(line, newW);
      for (int x = 0; x < newW; ++x) work.Row(y)[3 * x + ch] = static_cast<uint8_t>(r[x]);
    }
    for (int x = 0; x < newW; ++x) {
      std::vector<int> line(h);
      for (int y = 0; y < h; ++y) line[y] = work.Row(y)[3 * x + ch];
      const auto r = RefLine(line, newH);
      for (int y = 0; y < newH; ++y) out.Row(y)[3 * x + ch] = static_cast<uint8_t>(r[y]);
    }
  }
  return out;
}

// Reads only from the source and writes into a copy, so no sharpened pixel feeds a neighbour. The
// mean skips the pixel's own row; with one row or one column the count is zero and the pixel keeps
// its value.
TImage RefSharpen(const TImage& src) {
  const int w = src.Width(), h = src.Height();
  TImage out = src;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        long sum = 0, count = 0;
        for (int r = std::max(0, y - 2); r <= std::min(h - 1, y + 2); ++r) {
          if (r == y) continue;
          for (int c = std::max(0, x - 2); c <= std::min(w - 1, x + 2) - 1; ++c) {
            sum += src.Row(r)[3 * c + ch];
            ++count;
          }
        }
        if (count == 0) continue;
        const int v = src.Row(y)[3 * x + ch];
        const long m = sum / count;
        // Pushes the pixel away from the truncated mean by half the difference: v = 101 and mean
        // 90 give 106.5, which rounds to 106.
        const int value = RoundHalfEven(v + (v - m) * 0.5);
        out.Row(y)[3 * x + ch] = static_cast<uint8_t>(std::min(255, std::max(0, value)));
      }
  return out;
}

// The table expects one field to keep the ratio (3000x2000 at width 800 gives 800x533), two fields
// to fit the longer side to the larger field, and no field set to give no size.
TEST(ResizeSizeTest, FieldsGiveTheNewSize) {
  struct TCase {
    int W, H, FieldW, FieldH;
    std::optional<TImageSize> Expected;
  };
  const TCase cases[] = {
      {3000, 2000, 800, 0, TImageSize{800, 533}},
      {2000, 3000, 800, 0, TImageSize{533, 800}},
      {3000, 2000, 0, 600, TImageSize{900, 600}},
      {2000, 3000, 0, 600, TImageSize{600, 900}},
      {2000, 3000, 800, 600, TImageSize{600, 800}},
      {3000, 2000, 800, 600, TImageSize{800, 600}},
      {2000, 2000, 800, 600, TImageSize{800, 600}},  // square counts as landscape
      {3000, 2000, 800, -1, TImageSize{800, 533}},
      {3000, 2000, -1, 600, TImageSize{900, 600}},
      {3000, 2000, -800, 600, TImageSize{800, 600}},  // other negatives by their size
      {3000, 2000, 800, -300, TImageSize{800, 300}},
      {3000, 2000, 0, 0, std::nullopt},
      {3000, 2000, -5, -1, std::nullopt},
      {3000, 1, 800, 0, TImageSize{800, 1}},  // never below 1
      {1, 3000, 800, 0, TImageSize{1, 800}},
      {5000, 2, 0, 1, TImageSize{2500, 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResizeSize(c.W, c.H, c.FieldW, c.FieldH), c.Expected)
        << c.W << "x" << c.H << " fields " << c.FieldW << "," << c.FieldH;
}

TEST(ResampleTest, EqualsTheRulesPixelForPixel) {
  struct TCase {
    int W, H, NewW, NewH;
  };
  const TCase cases[] = {
      {7, 5, 13, 11},     // enlarging
      {31, 23, 9, 7},     // reducing
      {29, 17, 11, 41},   // reducing across, enlarging down
      {9, 9, 9, 9},       // same size
      {1, 7, 5, 3},       // one column
      {11, 1, 3, 1},      // one row
      {3, 2, 19, 15},     // a source shorter than the kernel
      {101, 3, 7, 5},     // a strong reduction
      {600, 9, 161, 5},   // a photo's ratio to 1600 wide; an odd count of destinations
      {240, 4, 150, 3},   // a mild reduction: weights above a byte
      {40, 150, 17, 41},  // strong reductions both ways, rows wider than 32 bytes
      {60, 700, 23, 89},  // many more source rows than the column pass holds at a time
  };
  for (const auto& c : cases) {
    const TImage src = MakeTestImage(c.W, c.H);
    const TImage actual = ResampleLanczos3(src, c.NewW, c.NewH);
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " -> " << c.NewW << "x" << c.NewH);
    ExpectSameImage(RefResample(src, c.NewW, c.NewH), actual);
  }
}

TEST(ResampleTest, SharpeningEqualsTheRulesPixelForPixel) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{
           {13, 9}, {5, 7}, {1, 5}, {6, 1}, {2, 2}, {3, 4}, {47, 30}}) {
    TImage image = MakeTestImage(w, h);
    const TImage expected = RefSharpen(image);
    SharpenImage(image);
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    ExpectSameImage(expected, image);
  }
}

// The reference is built at 20x13, 31 · 20 / 45 ≈ 13.8 cut down; a call with no size must return
// false and leave the image as it was.
TEST(ResampleTest, ResizeResultResamplesThenSharpens) {
  TImage image = MakePhotoLikeImage(45, 31);
  const TImage expected = RefSharpen(RefResample(image, 20, 13));
  ASSERT_TRUE(ResizeResult(image, 20, 0));
  ExpectSameImage(expected, image);
  EXPECT_FALSE(ResizeResult(image, 0, 0));
  ExpectSameImage(expected, image);
}

// Each output divides by its own weight sum and sharpening moves a pixel only by its distance from
// the mean, so a single colour must survive exactly, and the alpha of 77 with it.
TEST(ResampleTest, ConstantImageStaysConstant) {
  const uint32_t colours[] = {0x000000, 0xFFFFFF, 0x2A11C8, 0x7F8081};
  const std::pair<int, int> sizes[] = {{17, 9}, {40, 30}, {5, 3}, {64, 1}};
  for (uint32_t colour : colours) {
    TImage src(23, 15);
    for (int y = 0; y < src.Height(); ++y)
      for (int x = 0; x < src.Width(); ++x) src.SetPixelColor(x, y, colour);
    for (const auto& [w, h] : sizes) {
      TImage image = src;
      image.AddAlpha(77);
      ASSERT_TRUE(ResizeResult(image, w, h));
      ASSERT_EQ(image.Width(), w);
      ASSERT_EQ(image.Height(), h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          ASSERT_EQ(image.PixelColor(x, y), colour) << w << "x" << h << " at " << x << "," << y;
          ASSERT_EQ(image.AlphaRow(y)[x], 77);
        }
    }
  }
}

// A two-colour source must come out as 24-bit colour, with the same bytes as the reference run on
// its 24-bit conversion.
TEST(ResampleTest, TwoColourImageComesOutWithColourBytes) {
  const TImage bilevel = MakeBilevel(21, 13);
  TImage as24 = bilevel;
  as24.ConvertTo24Bit();
  const TImage resized = ResampleLanczos3(bilevel, 10, 6);
  EXPECT_EQ(resized.PixelFormat(), TPixelFormat::Rgb24);
  ExpectSameImage(RefResample(as24, 10, 6), resized);
}

}  // namespace
