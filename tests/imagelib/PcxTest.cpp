// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

// A PCX put together by hand: lines holds each scan line's planes, padding included; they
// are RLE-encoded one byte at a time, a run of one where the byte needs it.
struct TPcxLayout {
  // Width and Height are the picture's sides in pixels; MakePcx stores each minus one in the
  // header, so a width of 13 is written as 12.
  int Width = 0;
  int Height = 0;
  uint8_t Bits = 8;
  uint8_t Planes = 1;
  // BytesPerLine goes into the header as given and is never checked against Width, Bits or Lines,
  // so a case can declare lines longer or shorter than the data it supplies.
  uint16_t BytesPerLine = 0;
  std::vector<uint8_t> Colormap{};  // 16 RGB entries at most
  // Each inner vector is one scan line with all its planes back to back: 4 planes of 3 bytes make
  // 12 bytes.
  std::vector<std::vector<uint8_t>> Lines{};
  std::vector<uint8_t> Tail{};  // after the pixel data: the 256-colour palette
};

// Builds the 128-byte header field by field, then the encoded lines, then the tail. The offsets
// follow from the order of appends: 4 leading bytes, four 16-bit window values up to 12, two
// resolution values up to 16, the 48-byte colormap up to 64, a zero at 64, planes at 65,
// BytesPerLine at 66 and 67, a 16-bit 1, then zeros up to 128.
std::vector<uint8_t> MakePcx(const TPcxLayout& s) {
  std::vector<uint8_t> out = {0x0A, 5, 1, s.Bits};
  PutLE(out, 0, 2);
  PutLE(out, 0, 2);
  PutLE(out, static_cast<uint32_t>(s.Width - 1), 2);
  PutLE(out, static_cast<uint32_t>(s.Height - 1), 2);
  PutLE(out, 96, 2);
  PutLE(out, 96, 2);
  std::vector<uint8_t> colormap = s.Colormap;
  // A colormap shorter than 16 entries is padded with black, and an empty one becomes all zeros; a
  // longer one is cut, so the header keeps its size.
  colormap.resize(48, 0);
  out.insert(out.end(), colormap.begin(), colormap.end());
  out.push_back(0);
  out.push_back(s.Planes);
  PutLE(out, s.BytesPerLine, 2);
  PutLE(out, 1, 2);
  // Zero-fills the header up to byte 128, where the pixel data starts.
  out.resize(128, 0);
  for (const auto& line : s.Lines)
    for (uint8_t b : line) {
      // A byte with its two top bits set would read as a run count, so it goes out behind 0xC1, a
      // run of one; any lower byte stands for itself. Only the bytes in Lines are written, so an
      // empty Lines gives a header with no pixel data.
      if (b >= 0xC0) out.push_back(0xC1);
      out.push_back(b);
    }
  out.insert(out.end(), s.Tail.begin(), s.Tail.end());
  return out;
}

// Gives every line an irregular byte sequence that also differs from line to line, so a reader
// that mixes up planes, padding or lines produces different pixels. For y = 1 and i = 1 it gives
// 73 + 151 + 1 = 225, a byte MakePcx has to escape.
std::vector<std::vector<uint8_t>> PatternLines(int height, size_t bytes) {
  std::vector<std::vector<uint8_t>> lines(height);
  for (int y = 0; y < height; ++y)
    for (size_t i = 0; i < bytes; ++i) lines[y].push_back(static_cast<uint8_t>(i * 73 + y * 151 + (i * y) % 7));
  return lines;
}

// Decodes with the caller's params when given, so a test can read back SourceType or DPI, and
// otherwise with a throwaway set.
TImage Decode(const std::vector<uint8_t>& bytes, std::string_view hint, TIOParams* params = nullptr) {
  TImage image;
  TIOParams own;
  DecodeImage(bytes, hint, image, params ? *params : own);
  return image;
}

TEST(PcxRead, ReadsLikeImageMagick) {
  // ImageMagick options that give each pixel an alpha of (i + j) % 5 / 4, so five levels from 0 to
  // 1 repeat across the picture.
  const std::string alpha = "-alpha set -channel A -fx '(i+j)%5/4' +channel";
  struct TCase {
    const char* Name;
    std::string Options;  // ImageMagick's, applied to its built-in rose picture (70x46)
    bool Alpha;
  } cases[] = {
      {"rgb-3-planes", "", false},
      {"odd-width", "-resize 71x45!", false},
      {"palette-256", "-colors 200", false},
      {"palette-16", "-colors 16", false},
      {"monochrome", "-monochrome", false},
      {"rgba-4-planes", alpha, true},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    // Each case is written both as a plain PCX and as a DCX and decoded with an empty hint, so the
    // type has to be found from the bytes; SourceType then shows which one was found.
    for (const char* ext : {"pcx", "dcx"}) {
      SCOPED_TRACE(std::string(c.Name) + "." + ext);
      const std::string path = dir.File(std::string(c.Name) + "." + ext);
      ::Run(std::string(kConvert) + " rose: " + c.Options + " " + ShellQuote(path));
      TIOParams params;
      const TImage image = Decode(ReadBytes(path), "", &params);
      EXPECT_EQ(std::string(ext) == "pcx" ? TFileTypeId::Pcx : TFileTypeId::Dcx, params.SourceType);
      std::vector<uint8_t> imAlpha;
      // ImageMagick's own reading is the reference for the colours, and through imAlpha for the
      // alpha plane when the case has one.
      EXPECT_EQ(0, DifferingPixels(DecodeWithImageMagick(path, &imAlpha), image));
      ASSERT_EQ(c.Alpha, image.HasAlpha());
      if (c.Alpha) {
        EXPECT_EQ(imAlpha, AlphaPlane(image));
      }
    }
  }
}

TEST(PcxRead, ReadsPlanarAndPackedLayoutsLikeImageMagick) {
  std::vector<uint8_t> ega;
  // Sixteen RGB triples, exactly filling the 48-byte header colormap.
  for (int i = 0; i < 16; ++i) ega.insert(ega.end(), {uint8_t(i * 16), uint8_t(255 - i * 9), uint8_t(i * i)});
  // A marker byte followed by 256 RGB triples, 769 bytes, appended after the pixel data as the
  // 256-colour palette.
  std::vector<uint8_t> vga = {0x0C};
  for (int i = 0; i < 256; ++i) vga.insert(vga.end(), {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)});
  struct TCase {
    const char* Name;
    TPcxLayout Layout;
  } cases[] = {
      // 4 planes of 1 bit, 13 pixels in 2 bytes a plane, padded to an odd 3.
      {"4-planes-odd-padding", {.Width = 13, .Height = 5, .Bits = 1, .Planes = 4, .BytesPerLine = 3,
                                .Colormap = ega, .Lines = PatternLines(5, 12)}},
      {"3-planes-of-1-bit", {.Width = 13, .Height = 5, .Bits = 1, .Planes = 3, .BytesPerLine = 2,
                             .Colormap = ega, .Lines = PatternLines(5, 6)}},
      {"packed-4-bit", {.Width = 9, .Height = 4, .Bits = 4, .Planes = 1, .BytesPerLine = 5,
                        .Colormap = ega, .Lines = PatternLines(4, 5)}},
      {"packed-2-bit", {.Width = 9, .Height = 4, .Bits = 2, .Planes = 1, .BytesPerLine = 3,
                        .Colormap = ega, .Lines = PatternLines(4, 3)}},
      {"8-bit-odd-line", {.Width = 7, .Height = 3, .Bits = 8, .Planes = 1, .BytesPerLine = 9,
                          .Lines = PatternLines(3, 9), .Tail = vga}},
  };
  // The byte counts follow from the sides: 13 one-bit pixels need 2 bytes a plane, so 3 planes
  // give 6; 9 four-bit pixels need 36 bits, so 5 bytes; 9 two-bit pixels need 18 bits, so 3 bytes.
  // The 8-bit case declares 9 bytes for 7 pixels, which leaves 2 bytes of padding the reader must
  // skip.
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> bytes = MakePcx(c.Layout);
    const std::string path = dir.File(std::string(c.Name) + ".pcx");
    // The file is written only so ImageMagick can read it; the decoder under test gets the bytes
    // directly.
    WriteBytes(path, bytes);
    const TImage image = Decode(bytes, "");
    // Every one of these layouts, planar or packed, with a header colormap or a trailing palette,
    // must come out as 24-bit RGB.
    EXPECT_EQ(TPixelFormat::Rgb24, image.PixelFormat());
    EXPECT_EQ(0, DifferingPixels(DecodeWithImageMagick(path), image));
  }
}

// ImageMagick reads every 1-bit PCX with 1 as black. PC Paintbrush, and most readers, give 1
// the second colour of the header palette, white when the palette is left empty.
TEST(PcxRead, OneBitFilesAreTwoColourImages) {
  const std::vector<uint8_t> blackWhite = {0, 0, 0, 255, 255, 255};
  const std::vector<uint8_t> whiteBlack = {255, 255, 255, 0, 0, 0};
  // Two lines of 9 one-bit pixels at 2 bytes each; only the top bit of the second byte is a pixel.
  // Row 0 starts with 0xB5 = 1011 0101, so pixels 0, 2, 3, 5 and 7 are ones.
  const std::vector<std::vector<uint8_t>> lines = {{0xB5, 0x80}, {0x0F, 0x00}};
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Colormap;
    TPixelFormat Format;
    // Packed as 0xRRGGBB, the way PixelColor returns it, so the red entry {255, 0, 0} gives
    // 0xFF0000.
    uint32_t ColourOfOne;
  } cases[] = {
      {"empty-palette", {}, TPixelFormat::Bit1, 0xFFFFFF},
      {"black-white", blackWhite, TPixelFormat::Bit1, 0xFFFFFF},
      {"white-black", whiteBlack, TPixelFormat::Bit1, 0},
      {"red-blue", {255, 0, 0, 0, 0, 255}, TPixelFormat::Rgb24, 0xFF0000},
  };
  // Only an empty palette or black and white in either order keeps the Bit1 format; a red and blue
  // pair turns the image into RGB.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TImage image = Decode(MakePcx({.Width = 9, .Height = 2, .Bits = 1, .Planes = 1, .BytesPerLine = 2,
                                         .Colormap = c.Colormap, .Lines = lines}),
                                "");
    ASSERT_EQ(c.Format, image.PixelFormat());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 9; ++x) {
        // Reads bit x most significant first: x = 8 is bit 7 of the second byte, so the 0x80 makes
        // pixel 8 of row 0 a one.
        const bool one = (lines[y][x / 8] >> (7 - x % 8)) & 1;
        if (one) {
          EXPECT_EQ(c.ColourOfOne, image.PixelColor(x, y)) << x << "," << y;
        } else {
          // Zero bits are only checked to differ from the colour of one, which holds whether the
          // other colour is black, white or blue.
          EXPECT_NE(c.ColourOfOne, image.PixelColor(x, y)) << x << "," << y;
        }
      }
  }
}

TEST(PcxWrite, TwoColourImagesStayOneBitAndImageMagickSeesThemInverted) {
  const TImage bilevel = MakeBilevel(37, 23);
  TTempDir dir;
  for (TFileTypeId type : {TFileTypeId::Pcx, TFileTypeId::Dcx}) {
    const std::vector<uint8_t> bytes = EncodeImage(type, bilevel, TIOParams());
    // The encoder's output, read back by the same library, must give the bilevel image unchanged.
    ExpectSameImage(bilevel, Decode(bytes, ""));
    const std::string path = dir.File(type == TFileTypeId::Pcx ? "b.pcx" : "b.dcx");
    WriteBytes(path, bytes);
    const TImage seen = DecodeWithImageMagick(path);
    int64_t same = 0;
    for (int y = 0; y < bilevel.Height(); ++y)
      for (int x = 0; x < bilevel.Width(); ++x) same += seen.PixelColor(x, y) == bilevel.PixelColor(x, y);
    // ImageMagick reads 1 as black, so every pixel it sees must be the opposite of the source and
    // none may match.
    EXPECT_EQ(0, same);
  }
}

TEST(PcxWrite, WritesThreePlanesWithEvenLinesAndTheResolution) {
  TIOParams params;
  params.DpiX = 300;
  params.DpiY = 200;
  // 37 colour pixels with an alpha channel, which the PCX written here does not keep.
  const std::vector<uint8_t> bytes = EncodeImage(TFileTypeId::Pcx, WithAlpha(MakeTestImage(37, 5)), params);
  ASSERT_GT(bytes.size(), 128u);
  // By MakePcx's layout, 3 is bits per pixel, 65 the plane count, and 66 and 67 the little-endian
  // bytes per line. Three planes of 8 bits mean the alpha is dropped, and 37 bytes round up to the
  // even 38.
  EXPECT_EQ(8, bytes[3]);
  EXPECT_EQ(3, bytes[65]);
  EXPECT_EQ(38, bytes[66] | (bytes[67] << 8));
  TIOParams back;
  const TImage image = Decode(bytes, "", &back);
  EXPECT_FALSE(image.HasAlpha());
  // Compared with the picture without alpha, since the alpha is not written.
  EXPECT_EQ(0, DifferingPixels(MakeTestImage(37, 5), image));
  EXPECT_EQ(300, back.DpiX);
  EXPECT_EQ(200, back.DpiY);
}

// A line's byte count is a 16-bit field and always even: 65534 colour pixels fit, 65535 do
// not; a two-colour line packs eight pixels a byte, so the 16-bit sides are the only limit.
TEST(PcxWrite, RefusesLinesTheHeaderCannotCount) {
  for (TFileTypeId type : {TFileTypeId::Pcx, TFileTypeId::Dcx}) {
    // 65535 colour pixels would need 65536 bytes once rounded up to even, one more than 16 bits
    // hold; 65536 pixels are refused too.
    EXPECT_THROW(EncodeImage(type, TImage(65535, 1), TIOParams()), TImageError);
    EXPECT_THROW(EncodeImage(type, TImage(65536, 1), TIOParams()), TImageError);
    EXPECT_EQ(65534, Decode(EncodeImage(type, TImage(65534, 1), TIOParams()), "").Width());
    // A two-colour line of 65536 pixels takes only 8192 bytes, and its width is stored as 65535,
    // so it still fits.
    EXPECT_EQ(65536, Decode(EncodeImage(type, TImage(65536, 1, TPixelFormat::Bit1), TIOParams()), "").Width());
  }
}

TEST(DcxWrite, OnePageBehindTheOffsetTable) {
  const std::vector<uint8_t> dcx = EncodeImage(TFileTypeId::Dcx, MakeTestImage(6, 4), TIOParams());
  const std::vector<uint8_t> pcx = EncodeImage(TFileTypeId::Pcx, MakeTestImage(6, 4), TIOParams());
  // The DCX is the same PCX behind a 4100-byte prefix of magic and offset table.
  ASSERT_EQ(dcx.size(), 4100 + pcx.size());
  // The magic stored little-endian, then a first offset of 0x1004 = 4100, where the page starts;
  // the next offset is zero, which ends the table.
  EXPECT_EQ(std::vector<uint8_t>({0xB1, 0x68, 0xDE, 0x3A, 0x04, 0x10, 0, 0, 0, 0, 0, 0}),
            std::vector<uint8_t>(dcx.begin(), dcx.begin() + 12));
  EXPECT_EQ(pcx, std::vector<uint8_t>(dcx.begin() + 4100, dcx.end()));
}

TEST(DcxRead, AFileOfSeveralPagesGivesTheFirst) {
  const std::vector<uint8_t> first = EncodeImage(TFileTypeId::Pcx, MakeTestImage(6, 4), TIOParams());
  const std::vector<uint8_t> second = EncodeImage(TFileTypeId::Pcx, MakeTestImage(9, 9), TIOParams());
  std::vector<uint8_t> dcx;
  // 16 bytes, so the first page starts at 16 and the second right after it.
  const uint32_t table = 4 + 3 * 4;  // magic, two offsets, the closing zero
  for (uint32_t v : {0x3ADE68B1u, table, table + static_cast<uint32_t>(first.size()), 0u}) PutLE(dcx, v, 4);
  dcx.insert(dcx.end(), first.begin(), first.end());
  dcx.insert(dcx.end(), second.begin(), second.end());
  // Only the first page, 6 by 4, is expected back; the 9 by 9 page is ignored.
  EXPECT_EQ(0, DifferingPixels(MakeTestImage(6, 4), Decode(dcx, "")));
}

TEST(PcxRead, DamagedFilesAreErrors) {
  const std::vector<uint8_t> page = EncodeImage(TFileTypeId::Pcx, MakeTestImage(6, 4), TIOParams());
  // Builds a DCX whose page sits at byte 12, straight after the magic and the two offsets; first
  // and second are whatever offsets the case needs.
  auto dcx = [&](uint32_t first, uint32_t second) {
    std::vector<uint8_t> out = {0xB1, 0x68, 0xDE, 0x3A};
    PutLE(out, first, 4);
    PutLE(out, second, 4);
    out.insert(out.end(), page.begin(), page.end());
    return out;
  };
  // An 8-bit single-plane PCX without the trailing palette it needs.
  std::vector<uint8_t> noPalette = MakePcx({.Width = 4, .Height = 2, .Bits = 8, .BytesPerLine = 4,
                                            .Lines = PatternLines(2, 4)});
  // big-and-short is a 128-byte header plus three data bytes, 131 in all, far fewer than 15000 x
  // 15000 pixels in 3 planes need. short-lines gives 10 bytes a line for 20 pixels. dcx(0, 0) has
  // no first page, dcx(100000, 0) points past the end and dcx(4, 0) points into the table itself;
  // the last two are reported as truncated.
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Hint;
    const char* Message;
  } cases[] = {
      {"huge", MakePcx({.Width = 65535, .Height = 65535, .Bits = 8, .Planes = 3, .BytesPerLine = 65535}), "pcx",
       "too large"},
      {"big-and-short", MakePcx({.Width = 15000, .Height = 15000, .Bits = 8, .Planes = 3, .BytesPerLine = 15000,
                                 .Lines = {{1, 2, 3}}}),
       "pcx", "more than its 131 bytes"},
      {"short-lines", MakePcx({.Width = 20, .Height = 2, .Bits = 8, .Planes = 3, .BytesPerLine = 10}), "pcx", "short"},
      {"5-planes", MakePcx({.Width = 4, .Height = 2, .Bits = 8, .Planes = 5, .BytesPerLine = 4}), "pcx", "layout"},
      {"no-256-palette", noPalette, "pcx", "palette"},
      {"dcx-no-page", dcx(0, 0), "dcx", "no page"},
      {"dcx-page-beyond-end", dcx(100000, 0), "dcx", "truncated"},
      {"dcx-page-in-table", dcx(4, 0), "dcx", "truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      Decode(c.Bytes, c.Hint);
      // Reached only if Decode returns, which none of these cases may do.
      ADD_FAILURE() << "no error";
    } catch (const TImageError& e) {
      // Each error must name its cause in the message, not merely be thrown.
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.Message)) << e.what();
    }
  }
}

}  // namespace
