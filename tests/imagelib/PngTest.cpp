// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

// Bitwise CRC-32 as PNG uses it: reflected, with polynomial 0xEDB88320, starting from all ones and
// inverted at the end. 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so
// the polynomial is applied without a branch.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// PNG stores integers most significant byte first.
void PutU32BE(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Appends one chunk: the length of the data alone, the four-letter type, the data, then a CRC over
// type and data but not the length, which is why start is taken only after the length is written.
void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutU32BE(png, static_cast<uint32_t>(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutU32BE(png, Crc32(png.data() + start, png.size() - start));
}

struct TChunk {
  size_t Offset;  // of the length field
  // Counts the data bytes only, not the 12 bytes of length, type and CRC around them.
  uint32_t Length;
  std::string Type;
};

// Walks the chunks from byte 8, right after the signature; each takes 12 bytes plus its data. CRCs
// are not checked. The walk stops once fewer than 12 bytes remain, and a chunk is listed even if
// its data runs past the end.
std::vector<TChunk> ChunksOf(const std::vector<uint8_t>& png) {
  std::vector<TChunk> chunks;
  for (size_t pos = 8; pos + 12 <= png.size();) {
    const uint32_t length = (uint32_t(png[pos]) << 24) | (png[pos + 1] << 16) |
                            (png[pos + 2] << 8) | png[pos + 3];
    chunks.push_back({pos, length, std::string(png.begin() + pos + 4, png.begin() + pos + 8)});
    pos += 12 + size_t(length);
  }
  return chunks;
}

// A PNG of 1-bit samples put together by hand (ImageMagick will not write some of these), its
// pixel data in one stored deflate block.
std::vector<uint8_t> MakeOneBitPng(int width, int height, int colorType,
                                   const std::vector<std::pair<const char*, std::vector<uint8_t>>>& chunks) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  PutU32BE(header, width);
  PutU32BE(header, height);
  // Bit depth 1, the given colour type, then zero for compression, filter method and interlace.
  header.insert(header.end(), {1, static_cast<uint8_t>(colorType), 0, 0, 0});
  AppendChunk(png, "IHDR", header);
  for (const auto& [type, data] : chunks) AppendChunk(png, type, data);
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    // Each row starts with its filter type byte, and (width + 7) / 8 bytes follow, so 13 pixels
    // take 2 bytes and a row 3 bytes in all.
    raw.push_back(0);  // no filter
    for (int i = 0; i < (width + 7) / 8; ++i) raw.push_back(static_cast<uint8_t>(0x5A ^ (y * 0x33) ^ i));
  }
  // A zlib header, then one final stored deflate block with LEN little-endian and NLEN as its
  // complement. LEN has 16 bits, so this works only while raw stays under 65536 bytes; for 13 by 3
  // it is 9.
  std::vector<uint8_t> zlib = {0x78, 0x01, 0x01, static_cast<uint8_t>(raw.size()),
                               static_cast<uint8_t>(raw.size() >> 8),
                               static_cast<uint8_t>(~raw.size()),
                               static_cast<uint8_t>(~raw.size() >> 8)};
  zlib.insert(zlib.end(), raw.begin(), raw.end());
  // Adler-32 of the uncompressed bytes, closing the zlib stream big-endian with b in the high
  // half.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  PutU32BE(zlib, (b << 16) | a);
  AppendChunk(png, "IDAT", zlib);
  AppendChunk(png, "IEND", {});
  return png;
}

// A small well-formed RGB display profile: header, one tag and varied tag data (libpng does
// not read back profiles that compress to almost nothing).
std::vector<uint8_t> SmallIccProfile() {
  // The size field at byte 0 must match the 400 bytes of the vector.
  std::vector<uint8_t> p(400, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put(0, static_cast<uint32_t>(p.size()));
  put(8, 0x02100000);
  // Device class, colour space and connection space, 4 bytes each.
  std::memcpy(&p[12], "mntrRGB XYZ ", 12);
  // acsp is the signature the ICC format requires at byte 36.
  std::memcpy(&p[36], "acsp", 4);
  put(68, 0x0000F6D6);  // D50
  put(72, 0x00010000);
  put(76, 0x0000D32D);
  // One tag; its table entry gives its signature, a data offset of 144 and a data size of 400 -
  // 144 = 256.
  put(128, 1);
  std::memcpy(&p[132], "cprt", 4);
  put(136, 144);
  put(140, static_cast<uint32_t>(p.size()) - 144);
  std::memcpy(&p[144], "text", 4);
  // Irregular filler after the 8-byte type header, so the profile does not compress to almost
  // nothing.
  for (size_t i = 152; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * i * 31 + 7) >> 3);
  return p;
}

TEST(PngRead, ReadsLikeImageMagick) {
  const std::string alpha = "-alpha set -channel A -fx '(i+j)%5/4' +channel";
  struct TCase {
    const char* Name;
    std::string Options;  // ImageMagick's, applied to its built-in rose picture (70x46)
    // The prefix makes ImageMagick write a given PNG variant, which fixes colour type and depth.
    const char* Coder;
    TPixelFormat Format;
    bool Alpha;
  } cases[] = {
      {"rgb8", "", "PNG24:", TPixelFormat::Rgb24, false},
      {"rgb16", "-resize 73x51! -depth 16", "PNG48:", TPixelFormat::Rgb24, false},
      {"grey8", "-colorspace Gray -define png:color-type=0 -define png:bit-depth=8", "PNG:",
       TPixelFormat::Rgb24, false},
      {"grey16", "-resize 73x51! -colorspace Gray -depth 16 -define png:color-type=0", "PNG:",
       TPixelFormat::Rgb24, false},
      {"grey4", "-colorspace Gray -depth 4 -define png:color-type=0 -define png:bit-depth=4",
       "PNG:", TPixelFormat::Rgb24, false},
      {"grey2", "-colorspace Gray -depth 2 -define png:color-type=0 -define png:bit-depth=2",
       "PNG:", TPixelFormat::Rgb24, false},
      {"grey1", "-monochrome -define png:color-type=0 -define png:bit-depth=1", "PNG:",
       TPixelFormat::Bit1, false},
      {"palette-black-white", "-monochrome -define png:color-type=3 -define png:bit-depth=1",
       "PNG:", TPixelFormat::Bit1, false},
      {"palette8", "-colors 200", "PNG8:", TPixelFormat::Rgb24, false},
      {"palette-trns", "-colors 12 " + alpha, "PNG8:", TPixelFormat::Rgb24, true},
      {"grey-alpha", "-colorspace Gray " + alpha + " -define png:color-type=4", "PNG:",
       TPixelFormat::Rgb24, true},
      {"rgba8", alpha, "PNG32:", TPixelFormat::Rgb24, true},
      {"rgba16", "-resize 73x51! -depth 16 " + alpha, "PNG64:", TPixelFormat::Rgb24, true},
      {"rgba-opaque", "-alpha set", "PNG32:", TPixelFormat::Rgb24, false},
      {"interlaced", "-resize 73x51! -interlace PNG", "PNG24:", TPixelFormat::Rgb24, false},
      {"interlaced-palette", "-colors 30 -interlace PNG", "PNG8:", TPixelFormat::Rgb24, false},
  };
  // Only 1-bit files whose two colours are black and white keep Bit1; 16-bit, grey and palette
  // files all become Rgb24. An alpha channel that is fully opaque, as in rgba-opaque, must not
  // give the image alpha.
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(std::string(c.Name) + ".png");
    ::Run(std::string(kConvert) + " rose: " + c.Options + " " + ShellQuote(c.Coder + path));
    TImage image;
    TIOParams params;
    // With an empty hint the format has to be found from the content.
    DecodeImage(ReadBytes(path), "", image, params);
    EXPECT_EQ(c.Format, image.PixelFormat());
    std::vector<uint8_t> alpha;
    EXPECT_EQ(0, DifferingPixels(DecodeWithImageMagick(path, &alpha), image));
    ASSERT_EQ(c.Alpha, image.HasAlpha());
    if (c.Alpha) {
      EXPECT_EQ(alpha, AlphaPlane(image));
    }
  }
}

TEST(PngRead, TwoColourFilesAreOneBitUnlessTransparent) {
  const std::vector<uint8_t> blackWhite = {0, 0, 0, 255, 255, 255};
  const std::vector<uint8_t> whiteBlack = {255, 255, 255, 0, 0, 0};
  struct TCase {
    const char* Name;
    // 0 for grey and 3 for palette, as PNG numbers colour types.
    int ColorType;
    std::vector<std::pair<const char*, std::vector<uint8_t>>> Chunks;
    TPixelFormat Format;
    bool Alpha;
  } cases[] = {
      {"grey", 0, {}, TPixelFormat::Bit1, false},
      {"grey-white-transparent", 0, {{"tRNS", {0, 1}}}, TPixelFormat::Rgb24, true},
      {"palette-black-white", 3, {{"PLTE", blackWhite}}, TPixelFormat::Bit1, false},
      {"palette-white-black", 3, {{"PLTE", whiteBlack}}, TPixelFormat::Bit1, false},
      {"palette-trns", 3, {{"PLTE", blackWhite}, {"tRNS", {0}}}, TPixelFormat::Rgb24, true},
      {"palette-black-grey", 3, {{"PLTE", {0, 0, 0, 128, 128, 128}}}, TPixelFormat::Rgb24, false},
  };
  // tRNS {0, 1} makes grey value 1, white at one bit, transparent, and tRNS {0} gives palette
  // entry 0 an alpha of 0; either way the image needs alpha and cannot stay Bit1. A black and grey
  // palette is not black and white, so it becomes RGB as well.
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // At 13 pixels a side the stored block stays tiny, and each row ends with 3 padding bits.
    const std::vector<uint8_t> bytes = MakeOneBitPng(13, 3, c.ColorType, c.Chunks);
    const std::string path = dir.File(std::string(c.Name) + ".png");
    WriteBytes(path, bytes);
    TImage image;
    TIOParams params;
    DecodeImage(bytes, "", image, params);
    EXPECT_EQ(c.Format, image.PixelFormat());
    std::vector<uint8_t> alpha;
    EXPECT_EQ(0, DifferingPixels(DecodeWithImageMagick(path, &alpha), image));
    ASSERT_EQ(c.Alpha, image.HasAlpha());
    if (c.Alpha) {
      EXPECT_EQ(alpha, AlphaPlane(image));
    }
  }
}

TEST(PngMetadata, ResolutionAndProfileSurvive) {
  struct TCase {
    double DpiX, DpiY;
    std::vector<uint8_t> Icc;
    std::vector<uint8_t> IccBack;  // a profile libpng refuses is left out
  } cases[] = {
      {300, 300, SmallIccProfile(), SmallIccProfile()},
      {72, 96, {}, {}},
      {0, 0, std::vector<uint8_t>(200, 'x'), {}},
  };
  // The 200-byte run of x is not a valid profile, so nothing is expected back; a DPI of zero must
  // read back as zero.
  for (const auto& c : cases) {
    // Labels each case by its horizontal DPI, which differs in all three.
    SCOPED_TRACE(c.DpiX);
    // Each case runs on a colour picture and on a two-colour one.
    for (const TImage& image : {MakeTestImage(9, 5), MakeBilevel(9, 5)}) {
      TIOParams params;
      params.DpiX = c.DpiX;
      params.DpiY = c.DpiY;
      params.IccProfile = c.Icc;
      TImage decoded;
      TIOParams back;
      DecodeImage(EncodeImage(TFileTypeId::Png, image, params), "", decoded, back);
      EXPECT_EQ(c.DpiX, back.DpiX);
      EXPECT_EQ(c.DpiY, back.DpiY);
      // A grey PNG may not carry an RGB profile.
      EXPECT_EQ(image.PixelFormat() == TPixelFormat::Bit1 ? std::vector<uint8_t>() : c.IccBack,
                back.IccProfile);
    }
  }
}

TEST(PngRead, DamagedFilesAreErrors) {
  const std::vector<uint8_t> good = EncodeImage(TFileTypeId::Png, MakeTestImage(40, 30), {});
  auto expectError = [](const std::vector<uint8_t>& bytes, const std::string& what) {
    TImage image;
    TIOParams params;
    // Every damaged file must raise TImageError, with the format named as "png".
    EXPECT_THROW(DecodeImage(bytes, "png", image, params), TImageError) << what;
  };
  // The cuts fall after the signature alone, inside IHDR, right after it (8 + 12 + 13 = 33 bytes),
  // in the middle, and one byte short of the end, inside the IEND CRC.
  for (size_t size : {size_t(8), size_t(20), size_t(33), good.size() / 2, good.size() - 1})
    expectError(std::vector<uint8_t>(good.begin(), good.begin() + size),
                "cut at " + std::to_string(size));

  const std::vector<TChunk> chunks = ChunksOf(good);
  // The encoder must put IDAT right after IHDR, which chunks[1] relies on.
  ASSERT_EQ("IHDR", chunks.front().Type);
  const TChunk& idat = chunks[1];
  ASSERT_EQ("IDAT", idat.Type);
  // Chunk data starts 8 bytes after the length field, so Offset + 9 is the second byte of the
  // width; the other flip lands in the middle of the IDAT data. Both leave the stored CRC stale.
  for (size_t at : {chunks.front().Offset + 9, idat.Offset + 8 + idat.Length / 2}) {
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0x10;
    expectError(bad, "bad CRC at " + std::to_string(at));
  }
  // Damaged compressed data behind a correct checksum: zlib itself has to notice.
  std::vector<uint8_t> bad = good;
  // Skips the two zlib header bytes at Offset + 8 and garbles the next 8 bytes of the deflate
  // stream.
  for (size_t i = 0; i < 8; ++i) bad[idat.Offset + 10 + i] ^= 0xA5;
  const size_t crcAt = idat.Offset + 8 + idat.Length;
  // Recomputes the CRC over type and data, from Offset + 4, and stores it big-endian after the
  // data, so the chunk passes its CRC check.
  const uint32_t crc = Crc32(bad.data() + idat.Offset + 4, idat.Length + 4);
  for (int i = 0; i < 4; ++i) bad[crcAt + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  expectError(bad, "bad zlib data");
}

// A damaged ancillary chunk never touches the pixels: libpng skips it, the picture reads, and
// the user hears of it. A chunk we simply do not know stays silent.
TEST(PngRead, DamagedAncillaryChunksAreSkippedWithAWarning) {
  const TImage source = MakeTestImage(40, 30);
  const std::vector<uint8_t> good = EncodeImage(TFileTypeId::Png, source, {});
  // The offset of the second chunk, that is, straight after IHDR.
  const size_t afterHeader = ChunksOf(good)[1].Offset;
  auto withChunk = [&](const char* type, bool breakCrc) {
    std::vector<uint8_t> chunk;
    // tEXt data is a keyword, a zero byte, then the text: keyword Title, text x.
    AppendChunk(chunk, type, {'T', 'i', 't', 'l', 'e', 0, 'x'});
    // Flips the low bit of the CRC's last byte and leaves length, type and data intact.
    if (breakCrc) chunk.back() ^= 0x01;
    std::vector<uint8_t> png = good;
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(afterHeader), chunk.begin(), chunk.end());
    return png;
  };
  const struct {
    const char* Type;
    bool BreakCrc;
    const char* Warning;  // "" for none
  } cases[] = {
      {"tEXt", true, "tEXt: CRC error"},
      {"tEXt", false, ""},
      {"prVt", false, ""},
  };
  // A lowercase first letter marks a chunk as ancillary, so prVt may be skipped; it is unknown to
  // the reader and must pass without a warning.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + (c.BreakCrc ? " with a bad CRC" : ""));
    TImage image;
    TIOParams params;
    // The picture must read in every case and match the source.
    ASSERT_NO_THROW(DecodeImage(withChunk(c.Type, c.BreakCrc), "png", image, params));
    ExpectSameImage(source, image);
    if (*c.Warning) {
      // Exactly one warning, naming the chunk type and the cause.
      ASSERT_EQ(params.Warnings.size(), 1u);
      EXPECT_EQ(params.Warnings[0], std::string("skipped a damaged part of the PNG file: ") + c.Warning);
    } else {
      EXPECT_TRUE(params.Warnings.empty()) << testing::PrintToString(params.Warnings);
    }
  }
}

TEST(PngRead, SurvivesEveryFlippedByte) {
  TImage source = WithAlpha(MakeTestImage(12, 7));
  const std::vector<uint8_t> good = EncodeImage(TFileTypeId::Png, source, {});
  for (size_t at = 0; at < good.size(); ++at) {
    std::vector<uint8_t> bad = good;
    // Flips each byte in turn: signature, header, CRCs and data alike.
    bad[at] ^= 0x41;
    TImage image;
    TIOParams params;
    // Either outcome passes, a decoded image or a TImageError; any other exception, or a crash,
    // fails the test.
    try {
      DecodeImage(bad, "png", image, params);
    } catch (const TImageError&) {
    }
  }
}

// Above the pixel limit, or within it but with far too few compressed bytes to fill it: both
// are refused before the picture is allocated. A black picture, compressed as tightly as
// zlib can, still reads.
TEST(PngRead, HugeDeclaredSizeIsRefusedBeforeAllocating) {
  // Builds an 8-bit RGB PNG with the given side whose IDAT holds only an 8-byte zlib stream.
  auto declaring = [](uint32_t side, uint8_t interlace) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    PutU32BE(header, side);
    PutU32BE(header, side);
    // Bit depth 8, colour type 2, zero compression and filter, then the interlace method, 0 or 1.
    header.insert(header.end(), {8, 2, 0, 0, interlace});
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    AppendChunk(png, "IEND", {});
    return png;
  };
  const struct {
    uint32_t Side;
    uint8_t Interlace;
    const char* Message;
  } cases[] = {
      {100000, 0, "too large"},
      {20000, 0, "declares 20000 x 20000 pixels, more than its 65 bytes can hold"},
      {20000, 1, "declares 20000 x 20000 pixels, more than its 65 bytes can hold"},
  };
  // The file is 8 + 25 + 20 + 12 = 65 bytes, which the message quotes. 100000 a side goes over the
  // pixel limit first, while 20000 a side is refused for its byte count, interlaced or not.
  for (const auto& c : cases) {
    TImage image;
    TIOParams params;
    try {
      DecodeImage(declaring(c.Side, c.Interlace), "", image, params);
      // Reached only if nothing is thrown.
      ADD_FAILURE() << c.Side << ": no error";
    } catch (const TImageError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.Message)) << e.what();
    }
  }

  // A 3000 by 3000 black picture compresses to very few bytes, so the byte-count check must still
  // let it through.
  TImage black(3000, 3000);
  TImage image;
  TIOParams params;
  DecodeImage(EncodeImage(TFileTypeId::Png, black, TIOParams()), "", image, params);
  EXPECT_EQ(0, DifferingPixels(black, image));
}

}  // namespace
