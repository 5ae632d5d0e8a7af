// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/ImageFile.h"
#include "imagelib/codecs/Codecs.h"
#include "tests/support/TestUtil.h"

namespace {

// A BMP put together by hand, for the layouts ImageMagick does not write.
struct TBmpLayout {
  uint32_t HeaderSize = 40;
  int32_t Width = 0;
  int32_t Height = 0;  // negative: top-down
  uint16_t Bits = 24;
  uint32_t Compression = 0;
  std::vector<uint32_t> Masks{};   // in the header (52 bytes and more) or after a 40-byte one
  std::vector<uint8_t> Palette{};  // BGRA entries (BGR for the 12-byte header)
  std::vector<uint8_t> Pixels{};
};

std::vector<uint8_t> MakeBmp(const TBmpLayout& s) {
  std::vector<uint8_t> dib;
  PutLE(dib, s.HeaderSize, 4);
  if (s.HeaderSize == 12) {
    PutLE(dib, static_cast<uint32_t>(s.Width), 2);
    PutLE(dib, static_cast<uint32_t>(s.Height), 2);
    PutLE(dib, 1, 2);
    PutLE(dib, s.Bits, 2);
  } else {
    PutLE(dib, static_cast<uint32_t>(s.Width), 4);
    PutLE(dib, static_cast<uint32_t>(s.Height), 4);
    PutLE(dib, 1, 2);
    PutLE(dib, s.Bits, 2);
    PutLE(dib, s.Compression, 4);
    PutLE(dib, static_cast<uint32_t>(s.Pixels.size()), 4);
    PutLE(dib, 2835, 4);
    PutLE(dib, 2835, 4);
    PutLE(dib, static_cast<uint32_t>(s.Palette.size() / 4), 4);
    PutLE(dib, 0, 4);
    if (s.HeaderSize > 40) {
      for (uint32_t m : s.Masks) PutLE(dib, m, 4);
      dib.resize(s.HeaderSize, 0);
    } else {
      for (uint32_t m : s.Masks) PutLE(dib, m, 4);
    }
  }
  dib.insert(dib.end(), s.Palette.begin(), s.Palette.end());
  std::vector<uint8_t> out = {'B', 'M'};
  PutLE(out, static_cast<uint32_t>(14 + dib.size() + s.Pixels.size()), 4);
  PutLE(out, 0, 4);
  PutLE(out, static_cast<uint32_t>(14 + dib.size()), 4);
  out.insert(out.end(), dib.begin(), dib.end());
  out.insert(out.end(), s.Pixels.begin(), s.Pixels.end());
  return out;
}

// Rows of bits-wide values, padded to whole 32-bit words; multi-byte values little-endian.
std::vector<uint8_t> PackRows(int width, int height, int bits,
                              const std::function<uint32_t(int, int)>& value) {
  std::vector<uint8_t> out;
  const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
  for (int y = 0; y < height; ++y) {
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < width; ++x) {
      const uint32_t v = value(x, y);
      if (bits >= 8) {
        for (int b = 0; b < bits / 8; ++b) row[size_t(x) * bits / 8 + b] = static_cast<uint8_t>(v >> (8 * b));
      } else {
        const size_t bit = size_t(x) * bits;
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::vector<uint8_t> RampPalette(int count) {
  std::vector<uint8_t> p;
  for (int i = 0; i < count; ++i)
    p.insert(p.end(), {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11),
                       static_cast<uint8_t>(i * 5 + 40), 0});
  return p;
}

uint32_t Pattern(int x, int y) { return static_cast<uint32_t>(x * 2654435761u ^ y * 40503u ^ (x * y)); }

// Bits of red, green, blue and alpha in 16-bit pixels; 8 elsewhere.
using TChannelBits = std::array<int, 4>;
constexpr TChannelBits k888 = {8, 8, 8, 8};

struct TReadCase {
  const char* Name;
  std::vector<uint8_t> Bytes{};
  TPixelFormat Format;
  bool Alpha;
  TChannelBits Bits = k888;
};

// ImageMagick widens a channel of fewer than 8 bits by shifting it left, so 5-bit white
// comes out as 248. We scale to the full range: white stays white.
uint8_t FullRange(uint8_t shifted, int bits) {
  const unsigned max = (1u << bits) - 1, v = shifted >> (8 - bits);
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

TImage ToFullRange(const TImage& image, const TChannelBits& bits) {
  TImage out = image;
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) {
      const uint32_t c = out.PixelColor(x, y);
      out.SetPixelColor(x, y, FullRange(c & 0xFF, bits[0]) | FullRange((c >> 8) & 0xFF, bits[1]) << 8 |
                                  uint32_t(FullRange((c >> 16) & 0xFF, bits[2])) << 16);
    }
  return out;
}

void ExpectReadLikeImageMagick(const std::vector<TReadCase>& cases) {
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(std::string(c.Name) + ".bmp");
    WriteBytes(path, c.Bytes);
    // ImageMagick keeps a channel of fewer than 8 bits as it is stored; we stretch it.
    std::vector<uint8_t> alpha;
    const TImage reference = ToFullRange(DecodeWithImageMagick(path, &alpha), c.Bits);
    for (uint8_t& a : alpha) a = FullRange(a, c.Bits[3]);
    ExpectReadsLike(path, {.Type = TFileTypeId::Bmp, .Format = c.Format, .Alpha = c.Alpha},
                    reference, alpha);
  }
}

TImage ReadBmpBytes(const std::vector<uint8_t>& bytes) {
  TImage image;
  TIOParams params;
  DecodeImage(bytes, "bmp", image, params);
  return image;
}

TEST(BmpRead, ReadsWhatImageMagickWritesLikeImageMagick) {
  const std::string alpha = "-alpha set -channel A -fx '(i+j)%5/4' +channel";
  struct TCase {
    const char* Name;
    std::string Options;  // applied to ImageMagick's built-in rose picture (70x46)
    const char* Coder;
    TPixelFormat Format;
    bool Alpha;
    TChannelBits Bits = k888;
  } cases[] = {
      {"v5-24", "", "BMP:", TPixelFormat::Rgb24, false},
      {"info-24", "", "BMP3:", TPixelFormat::Rgb24, false},
      {"core-24", "", "BMP2:", TPixelFormat::Rgb24, false},
      {"core-4", "-colors 16", "BMP2:", TPixelFormat::Rgb24, false},
      {"core-8", "-colors 200", "BMP2:", TPixelFormat::Rgb24, false},
      {"info-1-mono", "-monochrome", "BMP3:", TPixelFormat::Bit1, false},
      {"info-4", "-colors 16", "BMP3:", TPixelFormat::Rgb24, false},
      {"info-8", "-colors 200 -compress none", "BMP3:", TPixelFormat::Rgb24, false},
      {"info-rle8", "-colors 200 -compress RLE", "BMP3:", TPixelFormat::Rgb24, false},
      {"v5-32-alpha", alpha, "BMP:", TPixelFormat::Rgb24, true},
      {"v5-16-565", "-define bmp:subtype=RGB565", "BMP:", TPixelFormat::Rgb24, false, {5, 6, 5, 8}},
      {"v5-16-555", "-define bmp:subtype=RGB555", "BMP:", TPixelFormat::Rgb24, false, {5, 5, 5, 8}},
      {"v5-16-4444", alpha + " -define bmp:subtype=ARGB4444", "BMP:", TPixelFormat::Rgb24, true, {4, 4, 4, 4}},
      {"v5-16-1555", alpha + " -define bmp:subtype=ARGB1555", "BMP:", TPixelFormat::Rgb24, true, {5, 5, 5, 1}},
  };
  TTempDir dir;
  std::vector<TReadCase> files;
  for (const auto& c : cases) {
    const std::string path = dir.File(std::string(c.Name) + ".bmp");
    ::Run(std::string(kConvert) + " rose: " + c.Options + " " + ShellQuote(c.Coder + path));
    files.push_back({c.Name, ReadBytes(path), c.Format, c.Alpha, c.Bits});
  }
  ExpectReadLikeImageMagick(files);
}

TEST(BmpRead, ReadsHandMadeLayoutsLikeImageMagick) {
  const int w = 13, h = 7;
  auto bgr = [](int x, int y) { return Pattern(x, y) & 0xFFFFFF; };
  const std::vector<uint8_t> rows24 = PackRows(w, h, 24, bgr);
  // Top-down: the same picture with the rows the other way round.
  std::vector<uint8_t> topDown;
  const size_t stride24 = rows24.size() / h;
  for (int y = h - 1; y >= 0; --y)
    topDown.insert(topDown.end(), rows24.begin() + y * stride24, rows24.begin() + (y + 1) * stride24);

  // ImageMagick wants a few bytes after the end of RLE data; they change nothing for us.
  // RLE8: a run, a delta, a run to the right edge, an end of line, a literal run, a delta
  // up two rows, a run, end of bitmap.
  const std::vector<uint8_t> rle8 = {3, 1, 0, 2, 4, 1, 6, 2, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0,
                                     0, 2, 0, 2, 4, 3, 0, 1, 0, 0, 0, 0};
  // RLE4: alternating runs, a literal run of odd length, a delta, end of line, end of bitmap.
  const std::vector<uint8_t> rle4 = {5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 4, 0xAB, 0, 2, 2, 1,
                                     3, 0xCD, 0, 0, 13, 0x77, 0, 1, 0, 0, 0, 0};
  const std::vector<uint8_t> blackWhite = {0, 0, 0, 0, 255, 255, 255, 0};
  const std::vector<uint8_t> whiteBlack = {255, 255, 255, 0, 0, 0, 0, 0};
  auto bits1 = [](int x, int y) { return uint32_t((x * x + y) % 3 == 0); };
  auto withAlpha = [](int x, int y) { return (Pattern(x, y) & 0xFFFFFF) | uint32_t((x * 40 + y) % 256) << 24; };
  auto zeroAlpha = [](int x, int y) { return Pattern(x, y) & 0xFFFFFF; };

  const std::vector<TReadCase> cases = {
      {"top-down-24", MakeBmp({.Width = w, .Height = -h, .Pixels = topDown}), TPixelFormat::Rgb24, false},
      {"v4-24", MakeBmp({.HeaderSize = 108, .Width = w, .Height = h, .Pixels = rows24}), TPixelFormat::Rgb24, false},
      {"os2-16-byte-header", MakeBmp({.HeaderSize = 16, .Width = w, .Height = h, .Pixels = rows24}), TPixelFormat::Rgb24, false},
      {"rle8-delta", MakeBmp({.Width = w, .Height = h, .Bits = 8, .Compression = 1, .Palette = RampPalette(10), .Pixels = rle8}),
       TPixelFormat::Rgb24, false},
      {"rle4-delta", MakeBmp({.Width = w, .Height = h, .Bits = 4, .Compression = 2, .Palette = RampPalette(16), .Pixels = rle4}),
       TPixelFormat::Rgb24, false},
      {"1-bit-white-black", MakeBmp({.Width = w, .Height = h, .Bits = 1, .Palette = whiteBlack, .Pixels = PackRows(w, h, 1, bits1)}),
       TPixelFormat::Bit1, false},
      {"1-bit-black-white", MakeBmp({.Width = w, .Height = h, .Bits = 1, .Palette = blackWhite, .Pixels = PackRows(w, h, 1, bits1)}),
       TPixelFormat::Bit1, false},
      {"1-bit-coloured", MakeBmp({.Width = w, .Height = h, .Bits = 1, .Palette = RampPalette(2), .Pixels = PackRows(w, h, 1, bits1)}),
       TPixelFormat::Rgb24, false},
      {"8-bit-black-white", MakeBmp({.Width = w, .Height = h, .Bits = 8, .Palette = blackWhite, .Pixels = PackRows(w, h, 8, bits1)}),
       TPixelFormat::Bit1, false},
      {"16-bit-plain-555", MakeBmp({.Width = w, .Height = h, .Bits = 16, .Pixels = PackRows(w, h, 16, Pattern)}),
       TPixelFormat::Rgb24, false, {5, 5, 5, 8}},
      {"32-bit-plain-no-alpha", MakeBmp({.Width = w, .Height = h, .Bits = 32, .Pixels = PackRows(w, h, 32, zeroAlpha)}),
       TPixelFormat::Rgb24, false},
      {"32-bit-v5-alpha", MakeBmp({.HeaderSize = 124, .Width = w, .Height = h, .Bits = 32, .Compression = 3,
                                   .Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .Pixels = PackRows(w, h, 32, withAlpha)}),
       TPixelFormat::Rgb24, true},
      {"32-bit-fields-shifted", MakeBmp({.Width = w, .Height = h, .Bits = 32, .Compression = 3,
                                         .Masks = {0xFF000000, 0xFF0000, 0xFF00}, .Pixels = PackRows(w, h, 32, Pattern)}),
       TPixelFormat::Rgb24, false},
      {"16-bit-fields-565", MakeBmp({.Width = w, .Height = h, .Bits = 16, .Compression = 3,
                                     .Masks = {0xF800, 0x07E0, 0x001F}, .Pixels = PackRows(w, h, 16, Pattern)}),
       TPixelFormat::Rgb24, false, {5, 6, 5, 8}},
      // A channel without bits once divided by zero: it reads as 0.
      {"16-bit-fields-no-red", MakeBmp({.Width = w, .Height = h, .Bits = 16, .Compression = 3,
                                        .Masks = {0, 0x07E0, 0x001F}, .Pixels = PackRows(w, h, 16, Pattern)}),
       TPixelFormat::Rgb24, false, {5, 6, 5, 8}},
  };
  ExpectReadLikeImageMagick(cases);
}

// Windows drops what RLE data paints outside the picture; so do we (ImageMagick wraps it), and
// say so in a warning. Codes after the last row are bytes after the image: no warning.
TEST(BmpRead, RleRunsAreClippedToThePicture) {
  const std::vector<uint8_t> palette = RampPalette(8);
  struct TCase {
    const char* Name;
    uint16_t Bits;
    std::vector<uint8_t> Data;
    std::vector<uint8_t> Indices;  // expected, top row first; skipped pixels are index 0
    bool Warned;
  } cases[] = {
      {"run-past-the-edge", 8, {6, 3, 0, 0, 1, 4, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 3, 3, 3, 3}, true},
      {"literal-past-the-edge", 8, {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 2, 6, 0, 1},
       {0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 0, 0, 1, 2, 3, 4}, true},
      {"delta-past-the-top", 8, {2, 5, 0, 2, 1, 9, 3, 7, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 0, 0},
       false},
      {"delta-past-the-right", 8, {0, 2, 9, 1, 2, 7, 0, 0, 1, 1, 0, 1},
       {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      // Into the row's padding to a whole word, as some writers run: no damage.
      {"rle4-into-the-padding", 4, {7, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1},
       {0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 5, 6, 1, 2, 1, 2}, false},
      {"rle4-past-the-padding", 4, {9, 0x12, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 1, 2}, true},
      {"rle8-within-the-picture", 8, {4, 1, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1},
       {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 1, 1, 1, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TImage image;
    TIOParams params;
    DecodeImage(MakeBmp({.Width = 4, .Height = 4, .Bits = c.Bits, .Compression = c.Bits == 8 ? 1u : 2u,
                         .Palette = palette, .Pixels = c.Data}),
                "bmp", image, params);
    if (c.Warned) {
      ASSERT_EQ(1u, params.Warnings.size());
      EXPECT_EQ("the BMP run-length data reaches past the right edge; those pixels were left out",
                params.Warnings[0]);
    } else {
      EXPECT_TRUE(params.Warnings.empty()) << params.Warnings[0];
    }
    for (int i = 0; i < 16; ++i) {
      const uint8_t* e = &palette[4 * c.Indices[i]];
      EXPECT_EQ(uint32_t(e[2] | e[1] << 8 | e[0] << 16), image.PixelColor(i % 4, i / 4)) << i;
    }
  }
}

// RLE codes that skip pixels (end of line, delta, end of bitmap) encode none: a stream is held
// to what its runs can fill, 255 pixels for two bytes, plus the slack every small file gets.
TEST(BmpRead, RleDataIsHeldToWhatItsRunsCanFill) {
  const std::vector<uint8_t> palette = RampPalette(2);
  // Rows of index 1 in runs of 255, each ended by an end of line.
  auto solidRows = [](int width, int height) {
    std::vector<uint8_t> data;
    for (int y = 0; y < height; ++y) {
      for (int left = width; left > 0; left -= 255) data.insert(data.end(), {uint8_t(std::min(left, 255)), 1});
      data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    return data;
  };
  struct TCase {
    const char* Name;
    int Width, Height;
    std::vector<uint8_t> Data;
    bool Reads;
  } cases[] = {
      {"slack-sized-ends-at-once", 1024, 1024, {0, 1}, true},
      {"beyond-the-slack-ends-at-once", 1100, 1100, {0, 1}, false},
      {"beyond-the-slack-by-deltas", 1100, 1100, {0, 2, 0, 255, 0, 2, 0, 255, 0, 2, 0, 255, 0, 2, 0, 255, 0, 1}, false},
      {"runs-fill-four-times-the-slack", 4096, 1024, solidRows(4096, 1024), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> file = MakeBmp({.Width = c.Width, .Height = c.Height, .Bits = 8, .Compression = 1,
                                                .Palette = palette, .Pixels = c.Data});
    const std::string error = DecodeError(file, "bmp");
    if (!c.Reads) {
      EXPECT_EQ("BMP file declares " + std::to_string(c.Width) + " x " + std::to_string(c.Height) +
                    " pixels, more than its " + std::to_string(file.size()) + " bytes can hold",
                error);
      continue;
    }
    ASSERT_EQ("", error);
    const TImage image = ReadBmpBytes(file);
    const uint32_t index1 = palette[6] | palette[5] << 8 | palette[4] << 16;
    const uint32_t index0 = palette[2] | palette[1] << 8 | palette[0] << 16;
    EXPECT_EQ(c.Data.size() > 2 ? index1 : index0, image.PixelColor(c.Width - 1, c.Height - 1));
  }
  // An independent writer's solid RLE8 file, four times the slack.
  TTempDir dir;
  const std::string path = dir.File("solid.bmp");
  ::Run(std::string(kConvert) + " -size 4000x1000 xc:'#336699' -type Palette -compress RLE " +
        ShellQuote("BMP3:" + path));
  TImage image;
  TIOParams params;
  LoadImageFile(path, image, params);
  EXPECT_EQ(4000, image.Width());
  EXPECT_EQ(0x996633u, image.PixelColor(3999, 999));
}

// Indices past the end of the palette have no colour: they read black, with a warning.
TEST(BmpRead, PixelsOutsideThePaletteAreBlackWithAWarning) {
  const std::vector<uint8_t> palette = RampPalette(4);
  auto index = [](int x, int) { return uint32_t(x); };  // 0 to 7 in the top row
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"uncompressed-4-bit", MakeBmp({.Width = 8, .Height = 2, .Bits = 4, .Palette = palette,
                                      .Pixels = PackRows(8, 2, 4, index)})},
      {"rle8", MakeBmp({.Width = 8, .Height = 2, .Bits = 8, .Compression = 1, .Palette = palette,
                        .Pixels = {0, 0, 0, 8, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TImage image;
    TIOParams params;
    DecodeImage(c.Bytes, "bmp", image, params);
    EXPECT_EQ(std::vector<std::string>{"some BMP pixels refer to colours the palette does not have; they were read as black"},
              params.Warnings);
    const uint8_t* e = &palette[4 * 3];
    EXPECT_EQ(uint32_t(e[2] | e[1] << 8 | e[0] << 16), image.PixelColor(3, 0));
    EXPECT_EQ(0u, image.PixelColor(4, 0));
    EXPECT_EQ(0u, image.PixelColor(7, 0));
  }
}

// Random RLE code streams over small pictures: each reads at the declared size or is refused
// with a BMP message, never touching memory it should not (the sanitizer build sees that).
TEST(BmpRead, RandomRleStreamsReadOrAreRefused) {
  std::mt19937 random(4242);
  for (int round = 0; round < 2000; ++round) {
    const int width = 1 + int(random() % 19), height = 1 + int(random() % 13);
    const bool rle4 = random() % 2;
    std::vector<uint8_t> data(random() % 120);
    // Small values make codes of every kind (escapes, deltas, short literals) common.
    for (uint8_t& b : data) b = static_cast<uint8_t>(random() % 4 ? random() % 12 : random());
    if (round % 2) data.insert(data.end(), {0, 1});  // half of them end properly
    const std::vector<uint8_t> file =
        MakeBmp({.Width = width, .Height = (round % 5 == 0) ? -height : height, .Bits = uint16_t(rle4 ? 4 : 8),
                 .Compression = rle4 ? 2u : 1u, .Palette = RampPalette(rle4 ? 16 : 12), .Pixels = data});
    TImage image;
    TIOParams params;
    try {
      DecodeImage(file, "bmp", image, params);
      EXPECT_EQ(width, image.Width());
      EXPECT_EQ(height, image.Height());
    } catch (const TImageError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("BMP")) << e.what();
    }
  }
}

TEST(BmpRead, ReadsTheResolution) {
  TImage image(3, 2);
  TIOParams params;
  params.DpiX = 300;
  params.DpiY = 150;
  const std::vector<uint8_t> bytes = EncodeImage(TFileTypeId::Bmp, image, params);
  TImage back;
  TIOParams backParams;
  DecodeImage(bytes, "", back, backParams);
  EXPECT_EQ(300, backParams.DpiX);
  EXPECT_EQ(150, backParams.DpiY);
}

TEST(BmpWrite, WritesBottomUpRowsOfTheRightDepth) {
  struct TCase {
    const char* Name;
    TImage Image;
    uint16_t Bits;
    uint8_t HeaderSize;
    uint8_t Compression;
  } cases[] = {
      {"rgb", MakeTestImage(5, 3), 24, 40, 0},
      // A V4 header whose masks name the fourth byte alpha.
      {"rgb-with-alpha", WithAlpha(MakeTestImage(5, 3)), 32, 108, 3},
      {"bilevel", MakeBilevel(37, 3), 1, 40, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> bytes = EncodeImage(TFileTypeId::Bmp, c.Image, TIOParams());
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(c.HeaderSize, bytes[14]);
    EXPECT_EQ(c.Bits, bytes[28]);
    EXPECT_EQ(c.Compression, bytes[30]);
    EXPECT_EQ(3, bytes[22]);  // positive height: bottom-up
    ExpectSameImage(c.Image, ReadBmpBytes(bytes));
  }
}

TEST(BmpRead, DamagedFilesAreErrors) {
  const int w = 9, h = 4;
  const std::vector<uint8_t> rows = PackRows(w, h, 24, Pattern);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } cases[] = {
      {"huge", MakeBmp({.Width = 60000, .Height = 60000, .Pixels = rows}), "too large"},
      {"big-and-short", MakeBmp({.Width = 19000, .Height = 19000, .Pixels = rows}), "more than its 166 bytes"},
      {"zero-width", MakeBmp({.Width = 0, .Height = h, .Pixels = rows}), "size"},
      {"rle-short", MakeBmp({.Width = w, .Height = h, .Bits = 8, .Compression = 1, .Palette = RampPalette(4), .Pixels = {4, 1, 0, 0, 2}}),
       "truncated"},
      {"rle-24-bit", MakeBmp({.Width = w, .Height = h, .Bits = 24, .Compression = 1, .Pixels = rows}), "RLE8"},
      {"odd-mask", MakeBmp({.Width = w, .Height = h, .Bits = 16, .Compression = 3, .Masks = {0xF00F, 0x0F0, 0xF00},
                            .Pixels = PackRows(w, h, 16, Pattern)}),
       "contiguous"},
      {"mask-too-wide", MakeBmp({.Width = w, .Height = h, .Bits = 16, .Compression = 3, .Masks = {0x1F0000, 0x7E0, 0x1F},
                                 .Pixels = PackRows(w, h, 16, Pattern)}),
       "beyond"},
      {"bit-depth-7", MakeBmp({.Width = w, .Height = h, .Bits = 7, .Pixels = rows}), "bit depth"},
      {"header-size-99", MakeBmp({.HeaderSize = 99, .Width = w, .Height = h, .Pixels = rows}), "header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      ReadBmpBytes(c.Bytes);
      ADD_FAILURE() << "no error";
    } catch (const TImageError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.Message)) << e.what();
    }
  }
}

}  // namespace
