#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/ImageFile.h"
#include "imagelib/codecs/Codecs.h"
#include "tests/imagelib/TestUtil.h"

namespace {

TImage ReadWithCodec(const std::vector<uint8_t>& bytes, TIOParams& params) {
  TByteSource source(bytes);
  TImage image;
  kTiffCodec.Read(source, image, params);
  return image;
}

// A little-endian TIFF of one directory put together by hand; values of SHORT and LONG
// entries fit in the entry itself.
struct TTiffEntry {
  uint16_t Tag;
  uint16_t Type;  // 3 SHORT, 4 LONG
  uint32_t Value;
};

std::vector<uint8_t> MakeTiff(std::vector<TTiffEntry> entries, size_t pixelBytes) {
  std::sort(entries.begin(), entries.end(),
            [](const TTiffEntry& a, const TTiffEntry& b) { return a.Tag < b.Tag; });
  std::vector<uint8_t> out = {'I', 'I', 42, 0};
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(8, 4);
  put(static_cast<uint32_t>(entries.size()), 2);
  for (const auto& e : entries) {
    put(e.Tag, 2);
    put(e.Type, 2);
    put(1, 4);
    put(e.Value, e.Type == 3 ? 2 : 4);
    if (e.Type == 3) put(0, 2);
  }
  put(0, 4);
  out.resize(out.size() + pixelBytes, 0x55);
  return out;
}

TEST(TiffRead, ReadsLikeImageMagick) {
  const std::string alpha = "-alpha set -channel A -fx '(i+j)%5/4' +channel";
  const std::string deep = "-resize 73x51! -depth 16";
  struct TCase {
    const char* Name;
    std::string Options;  // ImageMagick's, applied to its built-in rose picture (70x46)
    TPixelFormat Format;
    bool Alpha;
  } cases[] = {
      {"uncompressed", "-compress None", TPixelFormat::Rgb24, false},
      {"lzw", "-compress LZW", TPixelFormat::Rgb24, false},
      {"deflate-predictor", "-compress Zip -define tiff:predictor=2", TPixelFormat::Rgb24, false},
      {"packbits", "-compress RLE", TPixelFormat::Rgb24, false},
      {"small-strips", "-define tiff:rows-per-strip=3", TPixelFormat::Rgb24, false},
      {"tiles", "-define tiff:tile-geometry=32x16", TPixelFormat::Rgb24, false},
      {"separate-planes", "-interlace Plane -compress LZW", TPixelFormat::Rgb24, false},
      {"tiles-separate", "-define tiff:tile-geometry=16x16 -interlace Plane", TPixelFormat::Rgb24,
       false},
      {"rgb16", deep, TPixelFormat::Rgb24, false},
      {"rgb16-big-endian", deep + " -endian MSB -compress Zip", TPixelFormat::Rgb24, false},
      {"jpeg-rgb", "-compress JPEG", TPixelFormat::Rgb24, false},
      {"jpeg-ycbcr", "-colorspace YCbCr -compress JPEG -sampling-factor 2x2",
       TPixelFormat::Rgb24, false},
      {"cmyk", "-colorspace CMYK", TPixelFormat::Rgb24, false},
      {"palette8", "-colors 200 -type Palette", TPixelFormat::Rgb24, false},
      {"palette4", "-colors 16 -type Palette -depth 4", TPixelFormat::Rgb24, false},
      {"grey8", "-colorspace Gray", TPixelFormat::Rgb24, false},
      {"grey16", deep + " -colorspace Gray", TPixelFormat::Rgb24, false},
      {"grey4", "-colorspace Gray -depth 4", TPixelFormat::Rgb24, false},
      {"grey2", "-colorspace Gray -depth 2", TPixelFormat::Rgb24, false},
      {"bilevel", "-monochrome -depth 1", TPixelFormat::Bit1, false},
      {"min-is-white", "-monochrome -depth 1 -define quantum:polarity=min-is-white", TPixelFormat::Bit1,
       false},
      {"group4", "-monochrome -compress Group4", TPixelFormat::Bit1, false},
      {"group3", "-monochrome -compress Fax", TPixelFormat::Bit1, false},
      {"rgba", alpha, TPixelFormat::Rgb24, true},
      {"rgba16", deep + " " + alpha + " -compress LZW", TPixelFormat::Rgb24, true},
      {"rgba-associated", alpha + " -define tiff:alpha=associated", TPixelFormat::Rgb24, true},
      {"grey-alpha", "-colorspace Gray " + alpha, TPixelFormat::Rgb24, true},
      {"rgba-opaque", "-alpha set", TPixelFormat::Rgb24, false},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(std::string(c.Name) + ".tif");
    ::Run(std::string(kConvert) + " rose: " + c.Options + " " + ShellQuote(path));
    TImage image;
    TIOParams params;
    DecodeImage(ReadBytes(path), "", image, params);
    EXPECT_EQ(c.Format, image.PixelFormat());
    std::vector<uint8_t> alpha;
    const TImage expected = DecodeWithImageMagick(path, &alpha);
    ASSERT_EQ(expected.Width(), image.Width());
    ASSERT_EQ(expected.Height(), image.Height());
    // JPEG, YCbCr, CMYK and premultiplied alpha included: both sides use the same
    // libraries and the same rounding.
    EXPECT_EQ(0, MaxChannelDifference(expected, image, &alpha));
    ASSERT_EQ(c.Alpha, image.HasAlpha());
    if (c.Alpha) {
      EXPECT_EQ(alpha, AlphaPlane(image));
    }
  }
}

TEST(TiffRead, RowsKeepTheirStoredOrder) {
  // The file layer turns images upright from EXIF; the reader must not do it as well.
  struct TCase {
    const char* Options;
    int Tolerance;
  } cases[] = {
      {"-orient RightTop", 0},
      // YCbCr without JPEG goes through libtiff's RGBA reader, whose YCbCr conversion rounds
      // a little differently from ImageMagick's.
      {"-orient BottomRight -colorspace YCbCr", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    TTempDir dir;
    const std::string path = dir.File("oriented.tif");
    ::Run(std::string(kConvert) + " rose: " + c.Options + " -compress None " + ShellQuote(path));
    TIOParams params;
    const TImage image = ReadWithCodec(ReadBytes(path), params);
    std::vector<uint8_t> alpha;
    const TImage expected = DecodeWithImageMagick(path, &alpha);
    ASSERT_EQ(expected.Width(), image.Width());
    EXPECT_LE(MaxChannelDifference(expected, image, &alpha), c.Tolerance);
  }
}

TEST(TiffRead, AFileOfSeveralPagesGivesTheFirst) {
  TTempDir dir;
  const std::string path = dir.File("pages.tif");
  ::Run(std::string(kConvert) + " \\( rose: -resize 31x17! \\) \\( logo: -resize 20x30! \\) " + ShellQuote(path));
  TIOParams params;
  const TImage image = ReadWithCodec(ReadBytes(path), params);
  const TImage expected = DecodeWithImageMagick(path);  // its first page
  ASSERT_EQ(31, image.Width());
  EXPECT_EQ(0, DifferingPixels(expected, image));
}

TEST(TiffMetadata, ResolutionAndProfileSurvive) {
  struct TCase {
    double DpiX, DpiY;
    std::vector<uint8_t> Icc;
    std::vector<uint8_t> IccBack;  // what is no RGB profile is not written
  } cases[] = {
      {300, 300, RgbIccProfile(300), RgbIccProfile(300)},
      {72, 96, {}, {}},
      {0, 0, {1, 2, 3}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.DpiX);
    for (const TImage& image : {MakeTestImage(9, 5), MakeBilevel(9, 5), WithAlpha(MakeTestImage(9, 5))}) {
      TIOParams params;
      params.DpiX = c.DpiX;
      params.DpiY = c.DpiY;
      params.IccProfile = c.Icc;
      TIOParams back;
      ReadWithCodec(EncodeImage(TFileTypeId::Tiff, image, params), back);
      EXPECT_EQ(c.DpiX, back.DpiX);
      EXPECT_EQ(c.DpiY, back.DpiY);
      // Two colours need no profile, and an RGB one would not describe them.
      EXPECT_EQ(image.PixelFormat() == TPixelFormat::Bit1 ? std::vector<uint8_t>() : c.IccBack,
                back.IccProfile);
    }
  }
  // Centimetres, as many scanners write them.
  TTempDir dir;
  const std::string path = dir.File("cm.tif");
  ::Run(std::string(kConvert) + " rose: -units PixelsPerCentimeter -density 118.11x23.622 " +
      ShellQuote(path));
  TIOParams back;
  ReadWithCodec(ReadBytes(path), back);
  EXPECT_EQ(300, back.DpiX);
  EXPECT_EQ(60, back.DpiY);
}

TEST(TiffRead, DamagedFilesAreErrors) {
  TIOParams none;
  const std::vector<uint8_t> good = EncodeImage(TFileTypeId::Tiff, MakeTestImage(40, 30), none);
  auto expectError = [](const std::vector<uint8_t>& bytes, const std::string& what) {
    TImage image;
    TIOParams params;
    EXPECT_THROW(DecodeImage(bytes, "tif", image, params), TImageError) << what;
  };
  for (size_t size : {size_t(4), size_t(8), size_t(100), good.size() / 2, good.size() - 4})
    expectError(std::vector<uint8_t>(good.begin(), good.begin() + size),
                "cut at " + std::to_string(size));

  // The directory offset pointing past the end, and damaged Deflate data.
  std::vector<uint8_t> bad = good;
  bad[7] = 0x7F;
  expectError(bad, "directory offset");
  bad = good;
  for (size_t i = 0; i < 16; ++i) bad[10 + i] ^= 0xA5;
  expectError(bad, "compressed data");
}

TEST(TiffRead, SurvivesEveryFlippedByte) {
  for (const TImage& source : {WithAlpha(MakeTestImage(12, 7)), MakeBilevel(21, 9)}) {
    TIOParams params;
    params.DpiX = 300;
    const std::vector<uint8_t> good = EncodeImage(TFileTypeId::Tiff, source, params);
    for (size_t at = 0; at < good.size(); ++at) {
      std::vector<uint8_t> bad = good;
      bad[at] ^= 0x41;
      TImage image;
      TIOParams back;
      try {
        DecodeImage(bad, "tif", image, back);
      } catch (const TImageError&) {
      }
    }
  }
}

// The picture is small, but its one tile would need gigabytes; ordinary tiles larger than
// the picture still read.
TEST(TiffRead, TilesFarBeyondThePictureAreRefused) {
  auto tiled = [](uint32_t tileSide) {
    const uint32_t dataAt = 8 + 2 + 11 * 12 + 4;
    return MakeTiff({{256, 4, 1},
                     {257, 4, 1},
                     {258, 3, 8},
                     {259, 3, 1},
                     {262, 3, 1},
                     {277, 3, 1},
                     {284, 3, 1},
                     {322, 4, tileSide},
                     {323, 4, tileSide},
                     {324, 4, dataAt},
                     {325, 4, tileSide * tileSide}},
                    256 * 256);
  };
  TImage image;
  TIOParams params;
  try {
    DecodeImage(tiled(20000), "", image, params);
    FAIL() << "no error";
  } catch (const TImageError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("tiles of 20000 x 20000")) << e.what();
  }
  DecodeImage(tiled(256), "", image, params);
  EXPECT_EQ(0x555555u, image.PixelColor(0, 0));
}

TEST(TiffRead, HugeDeclaredSizeIsRefusedBeforeAllocating) {
  const std::vector<uint8_t> tiff = MakeTiff({{256, 4, 100000},
                                              {257, 4, 100000},
                                              {258, 3, 8},
                                              {259, 3, 8},  // Deflate
                                              {262, 3, 1},
                                              {273, 4, 8 + 2 + 10 * 12 + 4},
                                              {277, 3, 1},
                                              {278, 4, 100000},
                                              {279, 4, 16},
                                              {284, 3, 1}},
                                             16);
  TImage image;
  TIOParams params;
  try {
    DecodeImage(tiff, "", image, params);
    FAIL() << "no error";
  } catch (const TImageError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("too large")) << e.what();
  }
}

}  // namespace
