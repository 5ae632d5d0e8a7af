// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

// One directory entry and the bytes it points to; the directory fields are written as given, so a
// test can make them disagree with the DIB in Data.
struct TIconEntryLayout {
  uint8_t DirWidth = 0;
  uint8_t DirHeight = 0;
  uint16_t DirBits = 0;
  std::vector<uint8_t> Data{};
};

// An icon (type 1) or cursor (type 2) file with its entries in the given order.
std::vector<uint8_t> MakeIconFile(uint16_t type, const std::vector<TIconEntryLayout>& entries) {
  // Header of reserved 0, type and entry count, each two bytes little-endian, then 16 bytes per
  // directory entry, then the entries' data.
  std::vector<uint8_t> out;
  PutLE(out, 0, 2);
  PutLE(out, type, 2);
  PutLE(out, static_cast<uint32_t>(entries.size()), 2);
  // Data begins after the header and the whole directory: with one entry, at 6 + 16 = 22, which
  // IcoWrite reads as bytes[22].
  uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
  for (const auto& e : entries) {
    // Width, height, palette count 0 and reserved 0, one byte each; so in a one-entry file the
    // width is bytes[6].
    out.insert(out.end(), {e.DirWidth, e.DirHeight, 0, 0});
    PutLE(out, 1, 2);
    PutLE(out, e.DirBits, 2);
    // Size at entry offset 8 and data offset at 12, i.e. bytes 14 and 18 of a one-entry file, the
    // fields DamagedFilesAreErrors overwrites.
    PutLE(out, static_cast<uint32_t>(e.Data.size()), 4);
    PutLE(out, offset, 4);
    // Entries lie back to back, so each offset is the previous one plus its size.
    offset += static_cast<uint32_t>(e.Data.size());
  }
  // Appended in directory order, matching the offsets just computed.
  for (const auto& e : entries) out.insert(out.end(), e.Data.begin(), e.Data.end());
  return out;
}

// An icon entry's DIB: header with the doubled height, palette, bottom-up rows of
// bits-wide values, then the AND mask (bit 1 transparent).
std::vector<uint8_t> MakeIconDib(int width, int height, int bits, const std::vector<uint8_t>& palette,
                                 const std::function<uint32_t(int, int)>& value,
                                 const std::function<bool(int, int)>& transparent) {
  std::vector<uint8_t> out;
  // A 40-byte info header; width, doubled height, planes, bits and the six zero fields below add
  // up to those 40 bytes.
  PutLE(out, 40, 4);
  PutLE(out, static_cast<uint32_t>(width), 4);
  // An icon DIB's height covers the colour rows and the mask rows together, hence twice the
  // picture's height.
  PutLE(out, static_cast<uint32_t>(height * 2), 4);
  PutLE(out, 1, 2);
  PutLE(out, static_cast<uint32_t>(bits), 2);
  // Compression, image size, two resolutions and two colour counts, all zero.
  for (int i = 0; i < 6; ++i) PutLE(out, 0, 4);
  out.insert(out.end(), palette.begin(), palette.end());
  auto rows = [&](int rowBits, const std::function<uint32_t(int, int)>& v) {
    // Rows are padded to four bytes: width 13 at 24 bits is 312 bits, (312 + 31) / 32 * 4 = 40
    // bytes; the 1-bit mask row is 4 bytes.
    const size_t stride = (size_t(width) * rowBits + 31) / 32 * 4;
    // Bottom-up: the picture's last row is written first.
    for (int y = height - 1; y >= 0; --y) {
      std::vector<uint8_t> row(stride, 0);
      for (int x = 0; x < width; ++x) {
        if (rowBits >= 8) {
          // Whole-byte depths store the value little-endian, so at 32 bits its top byte becomes
          // the fourth, alpha, byte.
          for (int b = 0; b < rowBits / 8; ++b) row[size_t(x) * rowBits / 8 + b] = uint8_t(v(x, y) >> (8 * b));
        } else {
          const size_t bit = size_t(x) * rowBits;
          // Sub-byte depths pack from the high bit down: at 4 bits x = 0 shifts by 4 into the high
          // nibble, x = 1 by 0; values must fit in rowBits bits.
          row[bit / 8] |= uint8_t(v(x, y) << (8 - rowBits - bit % 8));
        }
      }
      out.insert(out.end(), row.begin(), row.end());
    }
  };
  rows(bits, value);
  // The AND mask, one bit per pixel, set where transparent.
  rows(1, [&](int x, int y) { return uint32_t(transparent(x, y)); });
  return out;
}

// Varied values from unsigned wrap-around multiplication; callers mask off the bits they need.
uint32_t Pattern(int x, int y) { return static_cast<uint32_t>(x * 2654435761u ^ y * 40503u ^ (x * y)); }
bool Opaque(int, int) { return false; }
// Transparent outside a circle of radius sqrt(20) around (6, 5): (0, 0) gives 61 and is
// transparent, (6, 5) gives 0 and is opaque.
bool Ring(int x, int y) { return (x - 6) * (x - 6) + (y - 5) * (y - 5) > 20; }

// Sixteen four-byte palette entries, written in blue, green, red, reserved order, all different.
std::vector<uint8_t> Palette16() {
  std::vector<uint8_t> p;
  for (int i = 0; i < 16; ++i) p.insert(p.end(), {uint8_t(i * 16), uint8_t(200 - i * 7), uint8_t(i * 3), 0});
  return p;
}

// Decodes from memory with an empty type name; a local TIOParams serves when the caller wants no
// warnings.
TImage Decode(const std::vector<uint8_t>& bytes, TIOParams* params = nullptr) {
  TImage image;
  TIOParams own;
  DecodeImage(bytes, "", image, params ? *params : own);
  return image;
}

// Each case has ImageMagick write the icon, then reads it with both readers and compares.
TEST(IcoRead, ReadsWhatImageMagickWritesLikeImageMagick) {
  const std::string alpha = "-alpha set -channel A -fx '(i+j)%5/4' +channel";
  struct TCase {
    const char* Name;
    std::string Options;  // ImageMagick's, applied to its built-in rose picture (70x46)
    bool Alpha;
  } cases[] = {
      {"rgb", "", false},
      {"rgba", alpha, true},
      {"16-colours", "-colors 16", false},
      {"largest-of-three", "-define icon:auto-resize=64,16,32", false},
      {"png-entry-256", "-resize 256x256!", false},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(std::string(c.Name) + ".ico");
    ::Run(std::string(kConvert) + " rose: " + c.Options + " " + ShellQuote(path));
    // Alpha tells the comparison whether to expect a transparency channel.
    ExpectReadsLikeImageMagick(path, {.Alpha = c.Alpha});
  }
}

TEST(IcoRead, ReadsHandMadeEntriesLikeImageMagick) {
  const int w = 13, h = 11;
  const std::vector<uint8_t> blackWhite = {0, 0, 0, 0, 255, 255, 255, 0};
  // Values 0 or 1, fitting the 1-bit entries.
  auto bits1 = [](int x, int y) { return uint32_t((x + y * y) % 3 == 0); };
  // The top byte varies, so a 32-bit entry carries its own alpha.
  auto withAlpha = [](int x, int y) { return (Pattern(x, y) & 0xFFFFFF) | uint32_t((x * 40 + y) % 256) << 24; };
  // The top byte is zero, so a 32-bit entry's alpha is all zero and only the mask can mean
  // anything.
  auto noAlpha = [](int x, int y) { return Pattern(x, y) & 0xFFFFFF; };
  auto index4 = [](int x, int y) { return Pattern(x, y) & 15; };
  struct TCase {
    const char* Name;
    uint16_t Type;
    std::vector<TIconEntryLayout> Entries;
    TPixelFormat Format;
    bool Alpha;
    // When set, the expected alpha is ringAlpha, the mask's own, instead of ImageMagick's.
    bool AlphaFromMask = false;
  } cases[] = {
      {"24-bit-and-mask", 1, {{w, h, 24, MakeIconDib(w, h, 24, {}, noAlpha, Ring)}}, TPixelFormat::Rgb24, true, true},
      {"32-bit-own-alpha", 1, {{w, h, 32, MakeIconDib(w, h, 32, {}, withAlpha, Ring)}}, TPixelFormat::Rgb24, true},
      // ImageMagick takes the zero alpha and makes the icon invisible; the mask is meant.
      {"32-bit-zero-alpha-and-mask", 1, {{w, h, 32, MakeIconDib(w, h, 32, {}, noAlpha, Ring)}}, TPixelFormat::Rgb24,
       true, true},
      {"4-bit-opaque", 1, {{w, h, 4, MakeIconDib(w, h, 4, Palette16(), index4, Opaque)}}, TPixelFormat::Rgb24, false},
      {"1-bit-black-white", 1, {{w, h, 1, MakeIconDib(w, h, 1, blackWhite, bits1, Opaque)}}, TPixelFormat::Bit1, false},
      {"1-bit-with-mask", 1, {{w, h, 1, MakeIconDib(w, h, 1, blackWhite, bits1, Ring)}}, TPixelFormat::Rgb24, true,
       true},
      {"cursor", 2, {{w, h, 0, MakeIconDib(w, h, 24, {}, noAlpha, Ring)}}, TPixelFormat::Rgb24, true, true},
  };
  // Expected alpha, top-down and row by row: 0 where Ring marks the pixel transparent, 255
  // elsewhere.
  std::vector<uint8_t> ringAlpha;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ringAlpha.push_back(Ring(x, y) ? 0 : 255);
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> bytes = MakeIconFile(c.Type, c.Entries);
    // The extension follows the type, so ImageMagick reads a cursor as one.
    const std::string path = dir.File(std::string(c.Name) + (c.Type == 2 ? ".cur" : ".ico"));
    WriteBytes(path, bytes);
    TIOParams params;
    // Decoded from memory; the file on disk is only for ImageMagick.
    Decode(bytes, &params);
    EXPECT_EQ(c.Type == 2 ? TFileTypeId::Cur : TFileTypeId::Ico, params.SourceType);
    // ImageMagick's alpha where it reads it; the mask's own where it does not.
    std::vector<uint8_t> alpha;
    const TImage reference = DecodeWithImageMagick(path, &alpha);
    ExpectReadsLike(path, {.Format = c.Format, .Alpha = c.Alpha}, reference,
                    c.AlphaFromMask ? ringAlpha : alpha);
  }
}

// Some writers leave the AND mask out: the icon is opaque, nothing to say. A mask that begins
// but is cut short is damage the reader gets past, and says so.
TEST(IcoRead, AMaskCutShortIsReadOpaqueWithAWarning) {
  const int w = 13, h = 11;
  auto noAlpha = [](int x, int y) { return Pattern(x, y) & 0xFFFFFF; };
  const std::vector<uint8_t> dib = MakeIconDib(w, h, 24, {}, noAlpha, Ring);
  // Mask rows of (13 + 31) / 32 * 4 = 4 bytes times 11 rows = 44 bytes; half is cut in one case,
  // all of it in the other.
  const size_t maskBytes = size_t((w + 31) / 32 * 4) * h;
  struct TCase {
    const char* Name;
    size_t Cut;  // bytes taken off the end of the entry
    const char* Warning;
  } cases[] = {
      {"mask-cut-short", maskBytes / 2, "the transparency mask of the ICO file is cut short; the icon was read opaque"},
      {"mask-left-out", maskBytes, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIOParams params;
    const TImage image =
        Decode(MakeIconFile(1, {{w, h, 24, std::vector<uint8_t>(dib.begin(), dib.end() - c.Cut)}}), &params);
    EXPECT_FALSE(image.HasAlpha());
    // PixelColor holds the channels in the other order from the DIB value, so its low and high
    // bytes are swapped before comparing.
    EXPECT_EQ(noAlpha(3, 4), (image.PixelColor(3, 4) & 0xFF) << 16 | (image.PixelColor(3, 4) & 0xFF00) |
                                 image.PixelColor(3, 4) >> 16);
    // Only a partial mask warns; a mask left out entirely is silent.
    if (c.Warning) {
      EXPECT_EQ(std::vector<std::string>{c.Warning}, params.Warnings);
    } else {
      EXPECT_TRUE(params.Warnings.empty());
    }
  }
}

TEST(IcoRead, TakesTheLargestEntryThenTheDeepest) {
  auto solid = [](uint32_t colour) { return [colour](int, int) { return colour; }; };
  std::vector<uint8_t> grey16;
  // Palette index i is grey (i, i, i), so index 5 reads as 0x050505.
  for (int i = 0; i < 16; ++i) grey16.insert(grey16.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  struct TCase {
    const char* Name;
    std::vector<TIconEntryLayout> Entries;
    int Width;
    uint32_t Colour;  // of the entry chosen
  } cases[] = {
      {"largest-last",
       {{16, 16, 32, MakeIconDib(16, 16, 32, {}, solid(0xFF000001), Opaque)},
        {48, 48, 4, MakeIconDib(48, 48, 4, grey16, solid(5), Opaque)}},
       48, 0x050505},
      {"deepest-of-equal-size",
       {{32, 32, 4, MakeIconDib(32, 32, 4, grey16, solid(7), Opaque)},
        {32, 32, 24, MakeIconDib(32, 32, 24, {}, solid(0x0000FF), Opaque)},
        {32, 32, 8, MakeIconDib(32, 32, 4, grey16, solid(9), Opaque)}},
       32, 0xFF0000},
      // The directory's sizes and depths may be wrong or missing; the entries' own headers count.
      {"directory-lies",
       {{64, 64, 32, MakeIconDib(8, 8, 32, {}, solid(0xFF000001), Opaque)},
        {0, 0, 0, MakeIconDib(24, 24, 24, {}, solid(0x00FF00), Opaque)}},
       24, 0x00FF00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TImage image = Decode(MakeIconFile(1, c.Entries));
    EXPECT_EQ(c.Width, image.Width());
    EXPECT_EQ(c.Colour, image.PixelColor(1, 1));
  }
}

TEST(IcoWrite, WritesOneEntryOfTheRightKind) {
  struct TCase {
    const char* Name;
    TImage Image;
    uint16_t Bits;
    bool Png;
    uint8_t DirWidth;
  } cases[] = {
      {"rgb", MakeTestImage(40, 30), 24, false, 40},
      {"rgba", WithAlpha(MakeTestImage(40, 30)), 32, false, 40},
      {"bilevel-as-24-bit", MakeBilevel(20, 9), 24, false, 20},
      {"256-still-a-bitmap", MakeTestImage(256, 3), 24, false, 0},
      {"wider-than-256", WithAlpha(MakeTestImage(257, 4)), 32, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> bytes = EncodeImage(TFileTypeId::Ico, c.Image, TIOParams());
    ASSERT_GT(bytes.size(), 30u);
    // Reserved 0, type 1 (icon) and one entry, little-endian.
    EXPECT_EQ(std::vector<uint8_t>({0, 0, 1, 0, 1, 0}), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6));
    // The one-byte width field holds 0 for 256 and wider.
    EXPECT_EQ(c.DirWidth, bytes[6]);
    EXPECT_EQ(c.Bits, bytes[12]);
    // The entry's data begins at byte 22; the PNG signature starts with 0x89 then 'P'.
    EXPECT_EQ(c.Png, bytes[22] == 0x89 && bytes[23] == 'P');
    TImage expected = c.Image;
    expected.ConvertTo24Bit();
    ExpectSameImage(expected, Decode(bytes));
    // The mask is checked only for bitmap entries that have alpha.
    if (c.Png || !c.Image.HasAlpha()) continue;
    // The AND mask marks exactly the fully transparent pixels.
    const int width = c.Image.Width(), height = c.Image.Height();
    const size_t maskStride = (size_t(width) + 31) / 32 * 4;
    // After the 22 bytes of header and directory, 40 bytes of DIB header and 4-byte pixels with no
    // padding: 40 x 30 gives 4862, then 8-byte mask rows make 5102, the whole file.
    const size_t maskStart = 22 + 40 + size_t(width) * 4 * height;
    ASSERT_EQ(maskStart + maskStride * height, bytes.size());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Bottom-up rows, high bit first within each byte.
        const bool bit = (bytes[maskStart + (height - 1 - y) * maskStride + x / 8] >> (7 - x % 8)) & 1;
        EXPECT_EQ(c.Image.AlphaRow(y)[x] == 0, bit) << x << "," << y;
      }
  }
}

// A DIB header declaring a picture, with no pixels behind it.
std::vector<uint8_t> DibHeaderOnly(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  PutLE(out, 40, 4);
  PutLE(out, width, 4);
  // Doubled like a real icon DIB; the file is 6 + 16 + 40 = 62 bytes, the size the error names.
  PutLE(out, height * 2, 4);
  PutLE(out, 1, 2);
  PutLE(out, 24, 2);
  for (int i = 0; i < 6; ++i) PutLE(out, 0, 4);
  return out;
}

TEST(IcoRead, DamagedFilesAreErrors) {
  const std::vector<uint8_t> good = MakeIconFile(1, {{8, 8, 24, MakeIconDib(8, 8, 24, {}, Pattern, Opaque)}});
  // Replaces one four-byte field of the single directory entry: 14 is the size, 18 the offset.
  auto withDirField = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> bad(good.begin(), good.begin() + at);
    PutLE(bad, v, 4);
    bad.insert(bad.end(), good.begin() + at + 4, good.end());
    return bad;
  };
  std::vector<uint8_t> noEntries = {0, 0, 1, 0, 0, 0};
  // Declares three entries but holds only 8 bytes of one.
  std::vector<uint8_t> shortDirectory = {0, 0, 1, 0, 3, 0, 16, 16, 0, 0, 1, 0, 24, 0};
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } cases[] = {
      {"entry-beyond-end", withDirField(18, 5000), "truncated"},
      {"entry-longer-than-file", withDirField(14, 0xFFFFFFF0u), "truncated"},
      {"empty-entry", withDirField(14, 0), "empty"},
      {"no-entries", noEntries, "no image"},
      {"short-directory", shortDirectory, "truncated"},
      {"huge-entry", MakeIconFile(1, {{0, 0, 24, DibHeaderOnly(30000, 30000)}}), "too large"},
      {"big-entry-without-pixels", MakeIconFile(1, {{0, 0, 24, DibHeaderOnly(19000, 19000)}}), "more than its 62 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      TImage image;
      TIOParams params;
      DecodeImage(c.Bytes, "ico", image, params);
      // Reached only when decoding did not throw; any exception other than TImageError also fails
      // the test.
      ADD_FAILURE() << "no error";
    } catch (const TImageError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.Message)) << e.what();
    }
  }
}

}  // namespace
