// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imagelib/ByteStream.h"
#include "imagelib/ImageFile.h"
#include "imagelib/codecs/Codecs.h"
#include "tests/support/TestUtil.h"

namespace {

// Tests the TIFF reader against files made by ImageMagick's convert tool, by libtiff and by hand.
// Pixels, sizes and alpha are compared with DecodeWithImageMagick's reading of the same file.
// Directories put together by MakeTiff check that impossible sizes are refused before allocating,
// and that cut, flipped or broken files end in TImageError. The fax helpers write a three-page G3
// file whose first page has NUL bytes in its text tags, a 6000-byte private tag and a shortened
// strip. ReadWithCodec calls kTiffCodec directly, while DecodeImage and LoadImageFile go through
// the generic path.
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

// Builds the header, one directory and no further directory, then the pixel bytes. The pixel data
// therefore starts at 8 + 2 + 12 × entries + 4, for example 146 for 11 entries; callers compute
// that offset themselves.
std::vector<uint8_t> MakeTiff(std::vector<TTiffEntry> entries, size_t pixelBytes) {
  // TIFF readers expect the entries in ascending tag order. The vector is taken by value, so
  // sorting leaves the caller's list alone.
  std::sort(entries.begin(), entries.end(),
            [](const TTiffEntry& a, const TTiffEntry& b) { return a.Tag < b.Tag; });
  std::vector<uint8_t> out = {'I', 'I', 42, 0};
  // Writes v least significant byte first in the given number of bytes; put(0x0102, 2) appends 02
  // 01.
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // The first directory starts at offset 8, right after this header.
  put(8, 4);
  put(static_cast<uint32_t>(entries.size()), 2);
  for (const auto& e : entries) {
    put(e.Tag, 2);
    put(e.Type, 2);
    put(1, 4);
    // A SHORT takes two bytes and is padded with two zero bytes, so every entry stays 12 bytes
    // long.
    put(e.Value, e.Type == 3 ? 2 : 4);
    if (e.Type == 3) put(0, 2);
  }
  // A next-directory offset of 0 ends the chain after this single directory.
  put(0, 4);
  // Every pixel byte is 0x55, so whatever image is read from it has channels of 0x55.
  out.resize(out.size() + pixelBytes, 0x55);
  return out;
}

TEST(TiffRead, ReadsLikeImageMagick) {
  // Alpha follows (i+j)%5/4, giving five levels from 0 to 1 in diagonal bands, so transparent,
  // partial and opaque pixels all occur.
  const std::string alpha = "-alpha set -channel A -fx '(i+j)%5/4' +channel";
  // The ! forces exactly 73x51 whatever the aspect ratio, and -depth 16 makes the samples 16 bits
  // wide.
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
    // The empty extension leaves the file type to be found from the bytes.
    DecodeImage(ReadBytes(path), "", image, params);
    // Only the bilevel and fax cases stay Bit1; grey, palette and CMYK files all come back as
    // Rgb24.
    EXPECT_EQ(c.Format, image.PixelFormat());
    std::vector<uint8_t> alpha;
    // ImageMagick's alpha plane is handed to the comparison, and in the alpha cases it is also
    // compared with the decoded image's own plane.
    const TImage expected = DecodeWithImageMagick(path, &alpha);
    ASSERT_EQ(expected.Width(), image.Width());
    ASSERT_EQ(expected.Height(), image.Height());
    // JPEG, YCbCr, CMYK and premultiplied alpha included: both sides use the same
    // libraries and the same rounding.
    EXPECT_EQ(0, MaxChannelDifference(expected, image, &alpha));
    // The rgba-opaque file has an alpha channel that is opaque everywhere, and it must come back
    // without alpha.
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
    // ReadWithCodec skips the file layer, so any turning here would come from the reader itself.
    // RightTop swaps the axes, and a reader that applied it would make the 70x46 rose 46x70 and
    // fail the width check.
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
  // The first page is 31 pixels wide and the second 20, so a width of 31 shows which page was
  // read.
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
    // The three cases have different DpiX values, so it tells them apart in failure output.
    SCOPED_TRACE(c.DpiX);
    // Each case is tried on an RGB image, a bilevel one and one with alpha, because the Bit1 image
    // must drop the profile.
    for (const TImage& image : {MakeTestImage(9, 5), MakeBilevel(9, 5), WithAlpha(MakeTestImage(9, 5))}) {
      TIOParams params;
      params.DpiX = c.DpiX;
      params.DpiY = c.DpiY;
      params.IccProfile = c.Icc;
      TIOParams back;
      // The written file is read back through the codec alone, so back holds only what the codec
      // read.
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
  // An uncompressed TIFF of 40x30 is the starting point for every damaged variant below.
  const std::vector<uint8_t> good = EncodeImage(TFileTypeId::Tiff, MakeTestImage(40, 30), none);
  auto expectError = [](const std::vector<uint8_t>& bytes, const std::string& what) {
    TImage image;
    TIOParams params;
    EXPECT_THROW(DecodeImage(bytes, "tif", image, params), TImageError) << what;
  };
  // Four bytes leave only the header's first bytes and eight leave no directory; the other cuts
  // fall partway into the file or just before its end.
  for (size_t size : {size_t(4), size_t(8), size_t(100), good.size() / 2, good.size() - 4})
    expectError(std::vector<uint8_t>(good.begin(), good.begin() + size),
                "cut at " + std::to_string(size));

  // The directory offset pointing past the end, and damaged Deflate data.
  std::vector<uint8_t> bad = good;
  // Bytes 4 to 7 of a TIFF header hold the offset of the first directory; 0x7F in byte 7 makes it
  // point beyond this small file.
  bad[7] = 0x7F;
  expectError(bad, "directory offset");
  bad = good;
  // Sixteen bytes from offset 10 are XORed with 0xA5, and the expected error is for the compressed
  // data stored there.
  for (size_t i = 0; i < 16; ++i) bad[10 + i] ^= 0xA5;
  expectError(bad, "compressed data");
}

// The test passes when each decode either succeeds or throws TImageError. Any other exception, or
// a crash, fails it.
TEST(TiffRead, SurvivesEveryFlippedByte) {
  for (const TImage& source : {WithAlpha(MakeTestImage(12, 7)), MakeBilevel(21, 9)}) {
    TIOParams params;
    // With a resolution set, the resolution fields are written and get their bytes flipped too.
    params.DpiX = 300;
    const std::vector<uint8_t> good = EncodeImage(TFileTypeId::Tiff, source, params);
    for (size_t at = 0; at < good.size(); ++at) {
      std::vector<uint8_t> bad = good;
      // XOR with 0x41 changes every byte, including tags, types, counts and offsets, one position
      // at a time.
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
    // 8 header bytes + 2 for the count + 11 entries of 12 + 4 for the next offset = 146, where
    // MakeTiff puts the 0x55 bytes.
    const uint32_t dataAt = 8 + 2 + 11 * 12 + 4;
    // The last entry declares tileSide² bytes of data. That is 400,000,000 for 20000, while only
    // 65,536 bytes follow; for 256 the declared 65,536 are all present.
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
    // The message must name the declared tile size, not only say that reading failed.
    EXPECT_NE(std::string::npos, std::string(e.what()).find("tiles of 20000 x 20000")) << e.what();
  }
  DecodeImage(tiled(256), "", image, params);
  // The single pixel is read from the 0x55 bytes, so every channel is 0x55.
  EXPECT_EQ(0x555555u, image.PixelColor(0, 0));
}

TEST(TiffRead, HugeDeclaredSizeIsRefusedBeforeAllocating) {
  // The directory declares 100000 by 100000 with only 16 bytes of data after it. At one byte per
  // pixel that is 10^10 bytes, which must be refused as too large rather than allocated.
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

// ---- fax pages as fax servers write them ----

namespace {

constexpr uint32_t kFaxWidth = 1728;
constexpr uint32_t kFaxHeight = 2311;

// A page of "text" lines; its last row alternates eight black and eight white pixels, so its
// codes are long enough to be cut in the middle.
TImage MakeFaxPage() {
  TImage page(kFaxWidth, kFaxHeight, TPixelFormat::Bit1);
  for (uint32_t y = 0; y < kFaxHeight; ++y)
    for (uint32_t x = 0; x < kFaxWidth; ++x) {
      // Black appears only in bands of 12 rows (rows 12–23, 48–59, …) and columns 101 to 1599,
      // where (7x + 3y) mod 23 is below 9, which is 9 of every 23 positions.
      bool black = (y / 12) % 3 == 1 && (x * 7 + y * 3) % 23 < 9 && x > 100 && x < 1600;
      // Pixels 0–7 are black, 8–15 white and so on, giving 216 runs of eight across 1728 pixels.
      if (y == kFaxHeight - 1) black = (x / 8) % 2 == 0;
      page.SetPixelColor(static_cast<int>(x), static_cast<int>(y), black ? 0 : 0xFFFFFF);
    }
  return page;
}

struct TTiffFileCloser {
  // Used as the unique_ptr deleter, so TIFFClose runs when the handle leaves scope and writes out
  // what is pending before the file is opened again.
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TTiffFile = std::unique_ptr<TIFF, TTiffFileCloser>;

// The fields every page of the fax shares: min-is-white G3, bits stored least significant
// first, 200 dpi, the whole page one strip.
void SetFaxFields(TIFF* tif, bool twoD) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kFaxWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kFaxHeight);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  // 2D encoding is switched on only when asked for, so both G3 variants can be tested.
  TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, twoD ? GROUP3OPT_2DENCODING : 0);
  // Without an RTC sequence the strip ends right after the last row's codes, so cutting bytes cuts
  // the row data itself.
  TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_NORTC);
  // One strip for the whole page, so TIFFWriteEncodedStrip and TIFFReadRawStrip on strip 0 cover
  // every row.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kFaxHeight);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

std::vector<uint8_t> MinIsWhiteRows(const TImage& page) {
  std::vector<uint8_t> rows;
  for (int y = 0; y < page.Height(); ++y)
    for (size_t i = 0; i < page.Stride(); ++i) rows.push_back(static_cast<uint8_t>(~page.Row(y)[i]));
  return rows;
}

// The page's G3 strip as libtiff encodes it.
std::vector<uint8_t> EncodeFaxStrip(const TImage& page, bool twoD, const std::string& path) {
  {
    // Written in its own scope so the file is closed before it is opened again for reading.
    TTiffFile tif(TIFFOpen(path.c_str(), "w"));
    SetFaxFields(tif.get(), twoD);
    std::vector<uint8_t> rows = MinIsWhiteRows(page);
    EXPECT_GT(TIFFWriteEncodedStrip(tif.get(), 0, rows.data(), static_cast<tmsize_t>(rows.size())), 0);
  }
  TTiffFile tif(TIFFOpen(path.c_str(), "r"));
  // The raw strip holds the G3 codes as stored, not decoded pixels, so MakeFaxFile can write them
  // back shortened.
  std::vector<uint8_t> strip(static_cast<size_t>(TIFFRawStripSize(tif.get(), 0)));
  TIFFReadRawStrip(tif.get(), 0, strip.data(), static_cast<tmsize_t>(strip.size()));
  return strip;
}

void ReplaceText(std::vector<uint8_t>& bytes, std::string_view from, std::string_view to) {
  // Only the first match is replaced, in place. The length is unchanged, so every offset in the
  // file stays valid as long as to is no longer than from.
  const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  ASSERT_NE(at, bytes.end()) << from;
  std::copy(to.begin(), to.end(), at);
}

// Three pages; the first has the traits of a fax server's file: text values with NUL bytes
// inside, a private tag of several kilobytes, and its strip cut by cutBytes.
std::vector<uint8_t> MakeFaxFile(const TImage& page, bool twoD, size_t cutBytes, const TTempDir& dir) {
  const std::vector<uint8_t> strip = EncodeFaxStrip(page, twoD, dir.File("strip.tif"));
  const std::string path = dir.File("fax.tif");
  {
    TTiffFile tif(TIFFOpen(path.c_str(), "w"));
    // Registers tag 37680 as a custom field of any length with a 32-bit count, so libtiff will
    // write the blob set below.
    static const TIFFFieldInfo kPrivate[] = {{37680, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED,
                                              FIELD_CUSTOM, 1, 1, const_cast<char*>("FaxPrivate")}};
    TIFFMergeFieldInfo(tif.get(), kPrivate, 1);
    std::vector<uint8_t> rows = MinIsWhiteRows(page);
    // Each pass fills one directory. TIFFWriteDirectory ends it and starts the next, giving three
    // pages numbered 0 to 2 of 3.
    for (int pageNumber = 0; pageNumber < 3; ++pageNumber) {
      SetFaxFields(tif.get(), twoD);
      TIFFSetField(tif.get(), TIFFTAG_PAGENUMBER, pageNumber, 3);
      if (pageNumber == 0) {
        TIFFSetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, "Received fax|from 0123|page 1");
        TIFFSetField(tif.get(), TIFFTAG_SOFTWARE, "FaxServer|6.0");
        const std::vector<uint8_t> blob(6000, 0x5A);
        TIFFSetField(tif.get(), 37680, static_cast<uint32_t>(blob.size()), blob.data());
        // Only the first page gets the pre-encoded strip minus cutBytes; the other two pages are
        // encoded whole.
        TIFFWriteRawStrip(tif.get(), 0, const_cast<uint8_t*>(strip.data()),
                          static_cast<tmsize_t>(strip.size() - cutBytes));
      } else {
        TIFFWriteEncodedStrip(tif.get(), 0, rows.data(), static_cast<tmsize_t>(rows.size()));
      }
      TIFFWriteDirectory(tif.get());
    }
  }
  std::vector<uint8_t> bytes = ReadBytes(path);
  // The NUL bytes go in after libtiff has written the file, since libtiff takes these text values
  // as C strings. Both texts are 29 characters, so the lengths match.
  ReplaceText(bytes, "Received fax|from 0123|page 1", std::string_view("Received fax\0from 0123\0page 1", 29));
  // The literal is split because "\06" would read as a single octal escape rather than a NUL
  // followed by '6'.
  ReplaceText(bytes, "FaxServer|6.0", std::string_view("FaxServer\0" "6.0", 13));
  WriteBytes(path, bytes);
  return bytes;
}

bool HasWarning(const TIOParams& params, const std::string& part) {
  return std::any_of(params.Warnings.begin(), params.Warnings.end(),
                     [&](const std::string& w) { return w.find(part) != std::string::npos; });
}

}  // namespace

// A last row whose data runs out is filled white and read with a warning; every other row is
// the page's, as ImageMagick reads it too.
TEST(TiffFax, AFaxServersPageWithACutLastRowReads) {
  const TImage page = MakeFaxPage();
  for (const bool twoD : {false, true}) {
    SCOPED_TRACE(twoD ? "G3 2D" : "G3 1D");
    TTempDir dir;
    // Cutting 60 bytes from the strip's end damages only the last row, which is the row of long
    // alternating codes.
    MakeFaxFile(page, twoD, 60, dir);
    TImage image;
    TIOParams params;
    ASSERT_NO_THROW(LoadImageFile(dir.File("fax.tif"), image, params));
    ASSERT_EQ(image.Width(), static_cast<int>(kFaxWidth));
    ASSERT_EQ(image.Height(), static_cast<int>(kFaxHeight));
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::Bit1);
    EXPECT_EQ(params.DpiX, 200);
    EXPECT_EQ(params.DpiY, 200);

    const int last = static_cast<int>(kFaxHeight) - 1;
    for (int y = 0; y < last; ++y)
      ASSERT_EQ(0, std::memcmp(page.Row(y), image.Row(y), page.Stride())) << "row " << y;
    // The cut row starts as written and ends white.
    for (int x = 0; x < 64; ++x) EXPECT_EQ(page.PixelColor(x, last), image.PixelColor(x, last)) << x;
    for (int x = static_cast<int>(kFaxWidth) - 200; x < static_cast<int>(kFaxWidth); ++x)
      EXPECT_EQ(0xFFFFFFu, image.PixelColor(x, last)) << x;

    // The warning counts rows from 1, so row 2311 is the last row, index 2310.
    EXPECT_TRUE(HasWarning(params, "fax row 2311 ended early")) << testing::PrintToString(params.Warnings);
    EXPECT_TRUE(HasWarning(params, "tag ImageDescription was cut at a NUL byte"));
    EXPECT_TRUE(HasWarning(params, "tag Software was cut at a NUL byte"));
    // The Software value ends at its first NUL byte.
    EXPECT_EQ(params.Software(), "FaxServer");
    // Exactly three warnings: the 6000-byte private tag and the two later pages must not add any.
    EXPECT_EQ(params.Warnings.size(), 3u) << testing::PrintToString(params.Warnings);

    const TImage theirs = DecodeWithImageMagick(dir.File("fax.tif"));
    ASSERT_EQ(theirs.Height(), image.Height());
    // Every seventh row, leaving out the cut last row, is compared with ImageMagick's reading.
    for (int y = 0; y < last; y += 7)
      for (int x = 0; x < image.Width(); ++x)
        ASSERT_EQ(theirs.PixelColor(x, y), image.PixelColor(x, y)) << x << "," << y;
  }
}

// Data that runs out before the last row leaves rows missing: refused, naming where it ends.
TEST(TiffFax, AFaxWhoseDataEndsEarlyIsRefused) {
  TTempDir dir;
  const TImage page = MakeFaxPage();
  // The uncut file's bytes are kept, because the next MakeFaxFile call overwrites fax.tif.
  const std::vector<uint8_t> whole = MakeFaxFile(page, false, 0, dir);
  // The strip is encoded again from the same page only to learn its size, so that half of it can
  // be cut off.
  const std::vector<uint8_t> strip = EncodeFaxStrip(page, false, dir.File("strip.tif"));
  MakeFaxFile(page, false, strip.size() / 2, dir);
  TImage image;
  TIOParams params;
  try {
    LoadImageFile(dir.File("fax.tif"), image, params);
    FAIL() << "a half page loaded";
  } catch (const TImageError& e) {
    // The message starts with the file's name, so LoadImageFile adds the path to the reader's
    // error.
    EXPECT_NE(std::string(e.what()).find("fax.tif: the TIFF file is truncated: its fax data ends at row"),
              std::string::npos) << e.what();
  }
  // The uncut file reads without a word about its rows.
  WriteBytes(dir.File("whole.tif"), whole);
  LoadImageFile(dir.File("whole.tif"), image, params);
  ExpectSameImage(page, image);
  EXPECT_FALSE(HasWarning(params, "fax row")) << testing::PrintToString(params.Warnings);
}
