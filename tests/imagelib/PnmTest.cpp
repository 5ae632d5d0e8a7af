// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

// Copies the characters' bytes unchanged, so headers can be written as text and joined with binary
// sample data.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Takes a by value and appends b, so calls can nest without touching their arguments;
// Join(Bytes("P5 1 1 255\n"), {7}) gives the header followed by one sample byte.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Our reading of a file against ImageMagick's: the same pixels.
// Samples 0, 1, ... maxval and back down, as big-endian 16-bit values or bytes.
std::vector<uint8_t> Ramp(size_t count, uint32_t maxval) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < count; ++i) {
    // Multiplies the index and reduces modulo maxval + 1, so every value stays within 0..maxval:
    // with maxval 1000, i = 1 gives 7919 % 1001 = 912.
    const uint32_t v = static_cast<uint32_t>((i * 7919) % (maxval + 1));
    // Above 255 each sample takes two bytes, high byte first, so 912 becomes 0x03 0x90; at 255 or
    // below only the low byte is written.
    if (maxval > 255) out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

std::string AsciiRamp(size_t count, uint32_t maxval) {
  std::string out;
  // Gives the same values as Ramp in decimal, a space after each and a newline after every ninth,
  // so 45 values make five lines and both kinds of separator reach the reader.
  for (size_t i = 0; i < count; ++i) out += std::to_string((i * 7919) % (maxval + 1)) + (i % 9 == 8 ? "\n" : " ");
  return out;
}

}  // namespace

// Each case has ImageMagick write one 61 × 37 picture (the ! forces that exact size) as one PNM
// variant: binary or plain (-compress none), 8-, 16- or 4-bit depth, colour, grey or bitmap. Grey
// files still expect Rgb24; only the bitmaps expect Bit1.
TEST(PnmRead, ReadsWhatImageMagickWritesLikeImageMagick) {
  struct TCase {
    const char* File;
    std::string Options;
    TPixelFormat Format;
  } cases[] = {
      {"p6.ppm", "", TPixelFormat::Rgb24},
      {"p3.ppm", "-compress none", TPixelFormat::Rgb24},
      {"p6-16.ppm", "-depth 16", TPixelFormat::Rgb24},
      {"p3-16.ppm", "-depth 16 -compress none", TPixelFormat::Rgb24},
      {"p6-maxval15.ppm", "-depth 4", TPixelFormat::Rgb24},
      {"p5.pgm", "", TPixelFormat::Rgb24},
      {"p2.pgm", "-compress none", TPixelFormat::Rgb24},
      {"p5-16.pgm", "-depth 16", TPixelFormat::Rgb24},
      {"p4.pbm", "", TPixelFormat::Bit1},
      {"p1.pbm", "-compress none", TPixelFormat::Bit1},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string path = dir.File(c.File);
    ::Run(std::string(kConvert) + " rose: -resize 61x37! " + c.Options + " " + ShellQuote(path));
    // The file is read as PNM and must come out in the expected pixel format as well as matching
    // ImageMagick.
    ExpectReadsLikeImageMagick(path, {.Type = TFileTypeId::Pnm, .Format = c.Format});
  }
}

// Headers and sample values that ImageMagick does not write, put together by hand.
TEST(PnmRead, HandMadeFilesReadLikeImageMagick) {
  // Sample counts are width × height × channels: 5 × 3 × 3 = 45 for the colour files, 11 × 7 = 77
  // and 9 × 2 = 18 for the grey ones. Headers cover comments right after the magic and after the
  // height, CRLF and tab separators, a lone CR ending the header, a P1 row of digits with no
  // separators, and a P4 width of 13 that pads each row to two bytes.
  struct TCase {
    const char* File;
    std::vector<uint8_t> Bytes;
    TPixelFormat Format;
  } cases[] = {
      {"comments.ppm", Join(Bytes("P6#first\n# whole line\r\n 5#w\n\t3 # h\n#m\n255\n"), Ramp(45, 255)),
       TPixelFormat::Rgb24},
      {"maxval1000.ppm", Join(Bytes("P6 5 3 1000\n"), Ramp(45, 1000)), TPixelFormat::Rgb24},
      {"maxval65535.pgm", Join(Bytes("P5 11 7 65535\n"), Ramp(77, 65535)), TPixelFormat::Rgb24},
      {"maxval7.pgm", Join(Bytes("P5 9 2 7\r"), Ramp(18, 7)), TPixelFormat::Rgb24},
      {"maxval1.pgm", Join(Bytes("P5 9 2 1\n"), Ramp(18, 1)), TPixelFormat::Rgb24},
      {"ascii-maxval1000.ppm", Bytes("P3\n5 3\n1000\n" + AsciiRamp(45, 1000)), TPixelFormat::Rgb24},
      {"ascii-comments.pgm", Bytes("P2 4 2 300\n1 2 # three\n3 4\n299 300 0\n#end\n150\n"), TPixelFormat::Rgb24},
      {"p1-packed.pbm", Bytes("P1\n# a bitmap\n10 2\n0110100111\n1 0 0 0 1 1 0 1 0 1\n"), TPixelFormat::Bit1},
      {"p4-odd-width.pbm", Join(Bytes("P4 13 3\n"), {0x5A, 0xF7, 0x0F, 0xFF, 0x81, 0x23}), TPixelFormat::Bit1},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string path = dir.File(c.File);
    // The bytes are written as given, so ImageMagick and the reader see the same file.
    WriteBytes(path, c.Bytes);
    ExpectReadsLikeImageMagick(path, {.Type = TFileTypeId::Pnm, .Format = c.Format});
  }
}

// A sample above the maximum value is damage the reader can repair: it reads as the maximum,
// and the reader says so.
TEST(PnmRead, SamplesAboveTheMaximumReadAsTheMaximumWithAWarning) {
  // In binary the second sample 9 exceeds maxval 7 and reads as 7, giving white; in ascii the
  // green 250 reads as 100, so the right pixel is full red and green, 0x00FFFF with red in the low
  // byte. Within shows that a sample equal to maxval raises no warning.
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    uint32_t Right;  // colour of the right-hand pixel
    const char* Warning;
  } cases[] = {
      {"binary", Join(Bytes("P5 2 1 7\n"), {3, 9}), 0xFFFFFF, "some PNM samples were above the maximum value 7 and were read as that value"},
      {"ascii", Bytes("P3 2 1 100\n0 0 0  100 250 0\n"), 0x00FFFF,
       "some PNM samples were above the maximum value 100 and were read as that value"},
      {"within", Bytes("P2 2 1 100\n0 100\n"), 0xFFFFFF, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TImage image;
    TIOParams params;
    DecodeImage(c.Bytes, "pnm", image, params);
    EXPECT_EQ(c.Right, image.PixelColor(1, 0));
    if (c.Warning) {
      // The warning list must hold exactly this one message.
      EXPECT_EQ(std::vector<std::string>{c.Warning}, params.Warnings);
    } else {
      EXPECT_TRUE(params.Warnings.empty());
    }
  }
}

// A 2 × 2 P6 needs 12 bytes and gets 11; the plain 2 × 1 colour cases need six samples and have
// five, with or without a trailing blank. P1 has no maximum value, so 0 2 1 are pixels and 2 is
// rejected. The size cases count the whole file: a 19-byte P6 header plus 60 filler makes 79, and
// the 15-byte P4 and P1 headers give 75 and 19.
TEST(PnmRead, DamagedFilesAreErrors) {
  struct TCase {
    std::string Bytes;
    const char* Message;
  } cases[] = {
      {"P6 2 2 255\n" + std::string(11, 'x'), "the PNM file is truncated"},
      {"P3 2 1 255 1 2 3 4 5", "the PNM file is truncated"},
      {"P3 2 1 255 1 2 3 4 5 ", "the PNM file is truncated"},
      {"P3 2 1 255 1 2 3 4 5 x", "the PNM sample is not a number"},
      {"P2 1 1 255 99999999999999999999999", "the PNM sample is too large"},
      {"P1 3 1 0 2 1", "the PBM file holds a pixel other than 0 or 1"},
      {"P5 1 1 0\n\n", "the PNM maximum value is 0"},
      {"P5 1 1 65536\n\n", "the PNM maximum value is too large"},
      {"P5 2147483648 1 255\n", "the PNM width is too large"},
      {"P5 -1 1 255\n", "the PNM width is not a number"},
      {"P5 1 1 255x\n", "corrupt PNM header"},
      {"P6 20000 20000 255\n" + std::string(60, 'x'),
       "PNM file declares 20000 x 20000 pixels, more than its 79 bytes can hold"},
      {"P4 20000 20000\n" + std::string(60, 'x'),
       "PNM file declares 20000 x 20000 pixels, more than its 75 bytes can hold"},
      {"P1 20000 20000\n0101", "PNM file declares 20000 x 20000 pixels, more than its 19 bytes can hold"},
      {"P6 0 1 255\n", "invalid PNM image size 0 x 1"},
      {"P6 4 # no end", "the PNM file is truncated"},
  };
  for (const auto& c : cases) {
    // The input is printed on failure so the failing case can be told apart.
    EXPECT_EQ(c.Message, DecodeError(Bytes(c.Bytes), "pxm")) << c.Bytes;
  }
}

// The magic P1 to P6 must be followed by a space, tab, CR or LF; the bare magic, a comment sign
// right after it, other digits, lowercase and PF are not taken as PNM.
TEST(PnmDetect, MagicFollowedByABlank) {
  struct TCase {
    const char* Head;
    bool Pnm;
  } cases[] = {
      {"P1 ", true}, {"P2\n", true}, {"P3\t", true}, {"P4\r", true}, {"P5\n", true}, {"P6 ", true},
      {"P6", false}, {"P6#", false}, {"P7 ", false}, {"P0 ", false}, {"p6 ", false}, {"PF ", false},
  };
  for (const auto& c : cases) {
    // type is null when no signature matches, hence the check before reading Id.
    const TFileType* type = FileTypeBySignature(Bytes(c.Head));
    EXPECT_EQ(c.Pnm, type && type->Id == TFileTypeId::Pnm) << c.Head;
  }
}

// The alpha added to the colour image is not written: six bytes of RGB follow the header, 0x0000FF
// coming out as FF 00 00 and 0x123456 as 56 34 12.
TEST(PnmWrite, ColourAsP6AndTwoColourAsP4) {
  TImage colour(2, 1);
  colour.SetPixelColor(0, 0, 0x0000FF);  // red
  colour.SetPixelColor(1, 0, 0x123456);
  colour.AddAlpha(0);
  // Unset pixels of the new bitmap stay black, as the expected bytes show: row 0 is white then
  // nine black, bits 0111111111 padded to 0x7F 0xC0; row 1 is nine black then white, 0xFF 0x80.
  TImage bilevel(10, 2, TPixelFormat::Bit1);
  bilevel.SetPixelColor(0, 0, 0xFFFFFF);
  bilevel.SetPixelColor(9, 1, 0xFFFFFF);
  struct TCase {
    const char* Name;
    TImage Image;
    std::vector<uint8_t> Expected;
  } cases[] = {
      {"colour", colour, Join(Bytes("P6\n2 1\n255\n"), {0xFF, 0, 0, 0x56, 0x34, 0x12})},
      // 1 is black in PBM; the bits past the width stay 0.
      {"bilevel", bilevel, Join(Bytes("P4\n10 2\n"), {0x7F, 0xC0, 0xFF, 0x80})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Expected, EncodeImage(TFileTypeId::Pnm, c.Image, {})) << c.Name;
  }
}
