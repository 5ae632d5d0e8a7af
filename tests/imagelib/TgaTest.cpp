// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

// The 18-byte header; the image ID, colour map and pixels follow.
struct TTgaFields {
  // The defaults describe a raw, bottom-up, 24-bit true-colour image with no map and no ID. The
  // tests also use type 10 (run-length true colour), 1 and 9 (mapped, raw and run-length), 11
  // (run-length grey) and 32.
  uint8_t ImageType = 2;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t PixelBits = 24;
  // In the cases, 0x20 marks a top origin, 0x10 right-to-left pixels, 0x40 interleaved rows, and
  // the low bits the alpha depth (0x28 means top origin with 8 alpha bits).
  uint8_t Descriptor = 0;
  uint8_t ColorMapType = 0;
  uint16_t MapFirst = 0;
  uint16_t MapLength = 0;
  uint8_t MapBits = 0;
  // Its length goes into the header's first byte.
  std::string Id = {};
};

// Writes the 18-byte header in this order: ID length, map type, image type, map origin and length,
// map entry bits, a zero x and y origin, width, height, pixel bits and descriptor. All 16-bit
// fields are stored low byte first. The ID, map and pixels are then appended as given, with no
// footer. Nothing checks them against the fields, which lets the damaged-file cases build
// inconsistent files.
std::vector<uint8_t> MakeTga(const TTgaFields& f, const std::vector<uint8_t>& map,
                             const std::vector<uint8_t>& pixels) {
  auto u16 = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
  std::vector<uint8_t> out = {static_cast<uint8_t>(f.Id.size()), f.ColorMapType, f.ImageType};
  for (uint16_t v : {f.MapFirst, f.MapLength}) {
    auto b = u16(v);
    out.insert(out.end(), b.begin(), b.end());
  }
  out.push_back(f.MapBits);
  for (uint16_t v : {uint16_t(0), uint16_t(0), f.Width, f.Height}) {
    auto b = u16(v);
    out.insert(out.end(), b.begin(), b.end());
  }
  out.push_back(f.PixelBits);
  out.push_back(f.Descriptor);
  out.insert(out.end(), f.Id.begin(), f.Id.end());
  out.insert(out.end(), map.begin(), map.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Varied bytes, the same for every run.
// ImageMagick 6 reads a Targa file's rows as stored and only tags their orientation; turned
// upright, its pixels are what the file means.
TImage DecodeUprightWithImageMagick(const std::string& path, std::vector<uint8_t>* alpha = nullptr) {
  // PNG32 forces RGBA output, so ImageMagick's alpha survives into the upright copy, which is
  // written next to the file with .png added.
  const std::string upright = path + ".png";
  ::Run(std::string(kConvert) + " " + ShellQuote(path) + " -auto-orient " + ShellQuote("PNG32:" + upright));
  return DecodeWithImageMagick(upright, alpha);
}

}  // namespace

// ImageMagick's built-in rose picture is resized to an odd 61 x 37 and written with each case's
// options. Our reading must then match ImageMagick's upright reading. Grey and mapped files still
// read as Rgb24. An opaque 32-bit file is expected without alpha.
TEST(TgaRead, ReadsWhatImageMagickWritesLikeImageMagick) {
  // The -fx expression gives five alpha levels, from 0 to 1 in steps of 0.25, along diagonals. At
  // pixel (3,4), 7%5 is 2, which gives 0.5.
  const std::string alpha = "-alpha set -channel A -fx '(i+j)%5/4' +channel";
  struct TCase {
    const char* Name;
    std::string Options;
    TPixelFormat Format;
    bool Alpha;
  } cases[] = {
      {"raw24", "-compress None", TPixelFormat::Rgb24, false},
      {"rle24", "-compress RLE", TPixelFormat::Rgb24, false},
      {"rle24-top-left", "-compress RLE -define tga:image-origin=TopLeft", TPixelFormat::Rgb24, false},
      {"raw-grey", "-colorspace Gray -compress None", TPixelFormat::Rgb24, false},
      {"rle-grey", "-colorspace Gray -compress RLE", TPixelFormat::Rgb24, false},
      {"raw-mapped", "-type Palette -compress None", TPixelFormat::Rgb24, false},
      {"rle-mapped", "-colors 20 -type Palette -compress RLE", TPixelFormat::Rgb24, false},
      {"raw32", alpha + " -compress None", TPixelFormat::Rgb24, true},
      {"rle32-top-left", alpha + " -compress RLE -define tga:image-origin=TopLeft",
       TPixelFormat::Rgb24, true},
      {"rle32-opaque", "-alpha set -compress RLE", TPixelFormat::Rgb24, false},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(std::string(c.Name) + ".tga");
    ::Run(std::string(kConvert) + " rose: -resize 61x37! " + c.Options + " " + ShellQuote(path));
    std::vector<uint8_t> alpha;
    const TImage upright = DecodeUprightWithImageMagick(path, &alpha);
    ExpectReadsLike(path, {.Type = TFileTypeId::Tga, .Format = c.Format, .Alpha = c.Alpha, .Honest = false},
                    upright, alpha);
  }
}

// Layouts ImageMagick does not write, put together by hand.
TEST(TgaRead, HandMadeLayoutsReadLikeImageMagick) {
  // Both orders of a two-entry map are read, and each is expected as a 1-bit picture.
  const std::vector<uint8_t> blackWhite = {0, 0, 0, 255, 255, 255};
  const std::vector<uint8_t> whiteBlack = {255, 255, 255, 0, 0, 0};
  // Indices of 10 + i % 12 fall in 10..21, inside a 22-entry map that starts at 10.
  std::vector<uint8_t> indices = Noise(7 * 5, 3);
  for (auto& i : indices) i = static_cast<uint8_t>(10 + i % 12);  // map origin 10, 12 entries
  std::vector<uint8_t> bits = Noise(7 * 5, 4);
  for (auto& b : bits) b &= 1;
  // Packets that run on over row ends (width 5): a run of 7, raw 6, a run of 12, raw 10.
  std::vector<uint8_t> crossing = {0x86, 0x1F, 0x7C, 0x05};
  // Each packet byte holds its pixel count minus one in the low 7 bits. The high bit marks a run,
  // which carries one 2-byte value. 0x86 is a run of 7, 0x05 raw 6, 0x8B a run of 12 and 0x09 raw
  // 10. That makes 35 = 5 x 7 pixels, and at width 5 the first run already crosses into row 2.
  auto raw6 = Noise(12, 5);
  crossing.insert(crossing.end(), raw6.begin(), raw6.end());
  crossing.insert(crossing.end(), {0x8B, 0xE0, 0x03, 0x09});
  auto raw10 = Noise(20, 6);
  crossing.insert(crossing.end(), raw10.begin(), raw10.end());
  std::vector<uint8_t> alpha32 = Noise(7 * 5 * 4, 7);
  // The alpha bytes sit at i = 3, 7, 11, and so on. i%3 picks 0, 255 or i itself, so i=3 gives 0,
  // 7 gives 255 and 11 gives 11, a mix of transparent, opaque and partial values.
  for (size_t i = 3; i < alpha32.size(); i += 4) alpha32[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : i);

  // In mapped-white-black-rle, 0x82 is a run of 3 of index 1, and 0x02 is 3 raw indices. Together
  // they fill the 3 x 2 image. The same alpha32 bytes with a zero descriptor must read without
  // alpha.
  struct TCase {
    const char* Name;
    TTgaFields Fields;
    std::vector<uint8_t> Map;
    std::vector<uint8_t> Pixels;
    TPixelFormat Format;
    bool Alpha;
  } cases[] = {
      {"raw16", {.ImageType = 2, .Width = 7, .Height = 5, .PixelBits = 16}, {}, Noise(70, 1),
       TPixelFormat::Rgb24, false},
      {"raw15-right-to-left", {.ImageType = 2, .Width = 7, .Height = 5, .PixelBits = 15, .Descriptor = 0x10},
       {}, Noise(70, 2), TPixelFormat::Rgb24, false},
      {"rle16-across-rows", {.ImageType = 10, .Width = 5, .Height = 7, .PixelBits = 16}, {}, crossing,
       TPixelFormat::Rgb24, false},
      {"raw24-top-right", {.ImageType = 2, .Width = 7, .Height = 5, .Descriptor = 0x30, .Id = "made by hand"},
       {}, Noise(105, 8), TPixelFormat::Rgb24, false},
      {"mapped16-origin", {.ImageType = 1, .Width = 7, .Height = 5, .PixelBits = 8, .ColorMapType = 1,
                           .MapFirst = 10, .MapLength = 22, .MapBits = 16},
       Noise(44, 9), indices, TPixelFormat::Rgb24, false},
      {"mapped24-origin", {.ImageType = 1, .Width = 7, .Height = 5, .PixelBits = 8, .ColorMapType = 1,
                           .MapFirst = 10, .MapLength = 22, .MapBits = 24},
       Noise(66, 10), indices, TPixelFormat::Rgb24, false},
      {"raw32-alpha", {.ImageType = 2, .Width = 7, .Height = 5, .PixelBits = 32, .Descriptor = 0x28},
       {}, alpha32, TPixelFormat::Rgb24, true},
      {"raw32-no-alpha-bits", {.ImageType = 2, .Width = 7, .Height = 5, .PixelBits = 32}, {}, alpha32,
       TPixelFormat::Rgb24, false},
      {"mapped-black-white", {.ImageType = 1, .Width = 7, .Height = 5, .PixelBits = 8, .ColorMapType = 1,
                              .MapLength = 2, .MapBits = 24},
       blackWhite, bits, TPixelFormat::Bit1, false},
      {"mapped-white-black-rle", {.ImageType = 9, .Width = 3, .Height = 2, .PixelBits = 8,
                                  .ColorMapType = 1, .MapLength = 2, .MapBits = 24},
       whiteBlack, {0x82, 1, 0x02, 0, 1, 0}, TPixelFormat::Bit1, false},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(std::string(c.Name) + ".tga");
    WriteBytes(path, MakeTga(c.Fields, c.Map, c.Pixels));
    std::vector<uint8_t> alpha;
    const TImage upright = DecodeUprightWithImageMagick(path, &alpha);
    ExpectReadsLike(path, {.Type = TFileTypeId::Tga, .Format = c.Format, .Alpha = c.Alpha, .Honest = false},
                    upright, alpha);
  }
}

TEST(TgaRead, DamagedFilesAreErrors) {
  // rle2x2 holds 4 pixels. The 0x84 run covers 5, and raw packets of 2 plus 3 also make 5. The
  // mapped file's valid indices are 4..9, so 3 and 10 fall outside. The huge cases show the reader
  // bounds the size by the file's length: 18 header bytes plus 40 pixel bytes make 58, and 18 plus
  // 4 make 22.
  const TTgaFields rle2x2{.ImageType = 10, .Width = 2, .Height = 2};
  const TTgaFields mapped{.ImageType = 1, .Width = 2, .Height = 1, .PixelBits = 8, .ColorMapType = 1,
                          .MapFirst = 4, .MapLength = 6, .MapBits = 24};
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } cases[] = {
      {"run past the last pixel", MakeTga(rle2x2, {}, {0x84, 1, 2, 3}), "a TGA run-length packet runs past the image"},
      {"raw packet past the last pixel", MakeTga(rle2x2, {}, {0x01, 1, 2, 3, 4, 5, 6, 0x02, 1, 2, 3}),
       "a TGA run-length packet runs past the image"},
      {"index below the map origin", MakeTga(mapped, Noise(18, 1), {4, 3}),
       "a TGA pixel refers to a colour outside the colour map"},
      {"index past the map", MakeTga(mapped, Noise(18, 1), {9, 10}),
       "a TGA pixel refers to a colour outside the colour map"},
      {"rle data ends early", MakeTga(rle2x2, {}, {0x81, 1, 2, 3, 0x81, 1, 2}), "the TGA file is truncated"},
      {"huge image, no pixels", MakeTga({.ImageType = 2, .Width = 20000, .Height = 20000}, {}, Noise(40, 2)),
       "TGA file declares 20000 x 20000 pixels, more than its 58 bytes can hold"},
      {"huge rle image", MakeTga({.ImageType = 10, .Width = 20000, .Height = 20000}, {}, {0xFF, 1, 2, 3}),
       "TGA file declares 20000 x 20000 pixels, more than its 22 bytes can hold"},
      {"colour map missing", MakeTga(mapped, {}, {}), "the TGA file is truncated"},
      {"huffman compressed", MakeTga({.ImageType = 32, .Width = 2, .Height = 2}, {}, Noise(12, 3)),
       "unsupported kind of TGA file"},
      {"16-bit indices", MakeTga({.ImageType = 1, .Width = 1, .Height = 1, .PixelBits = 16, .ColorMapType = 1,
                                  .MapLength = 1, .MapBits = 24}, Noise(3, 1), {0, 0}),
       "unsupported kind of TGA file"},
      {"no width", MakeTga({.ImageType = 2, .Width = 0, .Height = 2}, {}, {}), "invalid TGA image size 0 x 2"},
  };
  // Compares the exact message text, decoding with the "tga" extension as the hint.
  for (const auto& c : cases) {
    EXPECT_EQ(c.Message, DecodeError(c.Bytes, "tga")) << c.Name;
  }
}

// A head is claimed only when FileTypeBySignature picks Targa. The cursor and icon heads carry 2
// and 1 in byte 2, both valid image types, and must still be refused.
TEST(TgaDetect, OnlyRegularHeadersAreClaimed) {
  const TTgaFields plain{.ImageType = 2, .Width = 7, .Height = 5};
  std::vector<uint8_t> cursor = {0, 0, 2, 0, 1, 0, 32, 32, 2, 0, 5, 0, 7, 0, 0x30, 1, 0, 0, 22, 0, 0, 0};
  std::vector<uint8_t> icon = cursor;
  icon[2] = 1;
  std::vector<uint8_t> emptyMap =
      MakeTga({.ImageType = 1, .Width = 1, .Height = 1, .PixelBits = 8, .ColorMapType = 1, .MapBits = 24}, {}, {});
  std::vector<uint8_t> shortHead = MakeTga(plain, {}, {});
  // Leaves 17 bytes, one short of the full header.
  shortHead.pop_back();
  std::vector<uint8_t> interleaved = MakeTga({.ImageType = 2, .Width = 7, .Height = 5, .Descriptor = 0x40}, {}, {});
  std::vector<uint8_t> mapInTrueColour = MakeTga(plain, {}, {});
  // Byte 5 is the low byte of the map length, set while the map type stays 0.
  mapInTrueColour[5] = 4;
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Head;
    bool Tga;
  } cases[] = {
      {"what we write", EncodeImage(TFileTypeId::Tga, MakeTestImage(7, 5), {}), true},
      {"raw true colour", MakeTga(plain, {}, {}), true},
      {"grey rle", MakeTga({.ImageType = 11, .Width = 1, .Height = 1, .PixelBits = 8}, {}, {}), true},
      {"mapped", MakeTga({.ImageType = 9, .Width = 1, .Height = 1, .PixelBits = 8, .ColorMapType = 1,
                          .MapLength = 3, .MapBits = 16}, {}, {}), true},
      {"cursor", cursor, false},
      {"icon", icon, false},
      {"empty colour map", emptyMap, false},
      {"interleaved rows", interleaved, false},
      {"colour map fields without a map", mapInTrueColour, false},
      {"no width", MakeTga({.ImageType = 2, .Width = 0, .Height = 5}, {}, {}), false},
      {"zeros", std::vector<uint8_t>(18, 0), false},
      {"short", shortHead, false},
  };
  for (const auto& c : cases) {
    const TFileType* type = FileTypeBySignature(c.Head);
    EXPECT_EQ(c.Tga, type && type->Id == TFileTypeId::Tga) << c.Name;
  }
}

// Rows of 300 pixels need several packets each, since one packet covers at most 128 pixels. The
// file ends with a 26-byte footer whose last 18 bytes are checked.
TEST(TgaWrite, WritesRleTrueColourTopDownWithFooter) {
  const TImage image = MakeTestImage(300, 4);
  const std::vector<uint8_t> bytes = EncodeImage(TFileTypeId::Tga, image, {});
  ASSERT_GT(bytes.size(), 18u + 26u);
  EXPECT_EQ(10, bytes[2]);   // run-length true colour
  EXPECT_EQ(24, bytes[16]);
  EXPECT_EQ(0x20, bytes[17]);  // top-left origin, no alpha
  EXPECT_EQ(0, std::memcmp(bytes.data() + bytes.size() - 18, "TRUEVISION-XFILE.", 18));

  // Every row ends with a packet, as Targa 2.0 readers expect.
  size_t pos = 18;
  // Walks the packets. A run adds one 3-byte pixel and a raw packet adds 3 bytes per pixel, so
  // 0x85 takes 4 bytes and 0x05 takes 19. Each row must total exactly 300 pixels, and the walk
  // must stop right at the footer.
  for (int row = 0; row < image.Height(); ++row) {
    int pixels = 0;
    while (pixels < image.Width()) {
      const uint8_t packet = bytes.at(pos);
      pixels += (packet & 0x7F) + 1;
      pos += 1 + ((packet & 0x80) ? 3 : 3 * ((packet & 0x7F) + 1));
    }
    EXPECT_EQ(image.Width(), pixels) << "row " << row;
  }
  EXPECT_EQ(bytes.size() - 26, pos);
}

// Both cases reuse one path, so each save overwrites the last. A two-colour image is written as
// 24-bit true colour, and alpha as 32 bits with 8 alpha bits. Both read back as Rgb24.
TEST(TgaWrite, TwoColourImagesAreTrueColourAndAlphaIsKeptIn32Bits) {
  struct TCase {
    const char* Name;
    TImage Image;
    uint8_t Bits;
    uint8_t Descriptor;  // top-left origin, and 8 alpha bits with alpha
  } cases[] = {
      {"bilevel", MakeBilevel(19, 6), 24, 0x20},
      {"alpha", WithAlpha(MakeTestImage(19, 6)), 32, 0x28},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File("written.tga");
    SaveImageFile(path, c.Image, {});
    const std::vector<uint8_t> bytes = ReadBytes(path);
    EXPECT_EQ(c.Bits, bytes.at(16));
    EXPECT_EQ(c.Descriptor, bytes.at(17));
    TImage loaded;
    TIOParams params;
    LoadImageFile(path, loaded, params);
    EXPECT_EQ(TPixelFormat::Rgb24, loaded.PixelFormat());
    EXPECT_EQ(c.Image.HasAlpha(), loaded.HasAlpha());
    EXPECT_EQ(0, DifferingPixels(c.Image, loaded));
    if (c.Image.HasAlpha()) {
      EXPECT_EQ(AlphaPlane(c.Image), AlphaPlane(loaded));
    }
    std::vector<uint8_t> theirAlpha;
    // ImageMagick's upright reading must agree as well, so the top-left origin flag is honoured by
    // a second reader.
    EXPECT_EQ(0, DifferingPixels(c.Image, DecodeUprightWithImageMagick(path, &theirAlpha)));
    if (c.Image.HasAlpha()) {
      EXPECT_EQ(AlphaPlane(c.Image), theirAlpha);
    }
  }
}
