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

// Tests WBMP reading and writing. Files made by ImageMagick must read the same as ImageMagick
// reads them, at sizes whose width or height field needs one or two bytes. Row padding bits are
// dropped on reading. Damaged headers give exact messages, colours are turned into black or white
// by luma on writing, and a large image survives a round trip. Join appends b to a copy of a, to
// build a header followed by many body bytes.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(WbmpRead, ReadsWhatImageMagickWritesLikeImageMagick) {
  // Widths and heights from 128 on take two bytes each in the header.
  const char* sizes[] = {"61x37", "200x3", "8x130", "1x1"};
  TTempDir dir;
  for (const char* size : sizes) {
    SCOPED_TRACE(size);
    const std::string path = dir.File(std::string(size) + ".wbmp");
    ::Run(std::string(kConvert) + " rose: -resize " + size + "! -threshold 45% " + ShellQuote(path));
    TImage image;
    TIOParams params;
    LoadImageFile(path, image, params);
    EXPECT_EQ(TFileTypeId::Wbmp, params.SourceType);
    EXPECT_EQ(TPixelFormat::Bit1, image.PixelFormat());
    EXPECT_EQ(0, DifferingPixels(DecodeWithImageMagick(path), image));
    // No other type claims a WBMP file by its content.
    EXPECT_EQ(nullptr, FileTypeBySignature(ReadBytes(path)));
  }
}

TEST(WbmpRead, PaddingBitsAreDropped) {
  // 10 × 2: row 0 white at 0 and 9, row 1 black; the six padding bits of each row are set.
  TImage expected(10, 2, TPixelFormat::Bit1);
  expected.SetPixelColor(0, 0, 0xFFFFFF);
  expected.SetPixelColor(9, 0, 0xFFFFFF);
  TImage image;
  TIOParams params;
  // Type 0, header 0, width 10, height 2, then two bytes per row. A set bit is white: 0x80 sets
  // x=0, and 0x7F sets x=9 plus six padding bits that must be ignored.
  DecodeImage(std::vector<uint8_t>{0, 0, 10, 2, 0x80, 0x7F, 0x00, 0x3F}, "wbmp", image, params);
  ExpectSameImage(expected, image);
}

TEST(WbmpRead, DamagedFilesAreErrors) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } cases[] = {
      {"type 1", {1, 0, 1, 1, 0}, "unsupported WBMP type"},
      {"extension headers", {0, 0x80, 1, 1, 0}, "corrupt WBMP header"},
      {"five-byte width", {0, 0, 0x81, 0x80, 0x80, 0x80, 0x00, 1, 0}, "corrupt WBMP header"},
      {"endless width", {0, 0, 0x81, 0x80}, "the WBMP file is truncated"},
      {"no height", {0, 0, 8}, "the WBMP file is truncated"},
      {"rows missing", {0, 0, 9, 3, 1, 2, 3, 4, 5}, "the WBMP file is truncated"},
      {"huge image", Join({0, 0, 0x81, 0x9C, 0x20, 0x81, 0x9C, 0x20}, std::vector<uint8_t>(40, 0)),
       "WBMP file declares 20000 x 20000 pixels, more than its 48 bytes can hold"},
      {"no width", {0, 0, 0, 5, 0}, "invalid WBMP image size 0 x 5"},
  };
  // 0x81 0x9C 0x20 is 1×16384 + 28×128 + 32 = 20000, and 8 + 40 bytes gives the 48 in the message.
  // The "rows missing" case needs 2 bytes × 3 rows = 6 but has only 5.
  for (const auto& c : cases) {
    EXPECT_EQ(c.Message, DecodeError(c.Bytes, "wbmp")) << c.Name;
  }
}

TEST(WbmpWrite, ColoursAreThresholdedByLuma) {
  struct TCase {
    uint32_t Color;  // 0x00BBGGRR
    bool White;
  } cases[] = {
      {0x000000, false}, {0xFFFFFF, true},  {0x808080, true},  {0x7F7F7F, false},
      {0x0000FF, false},  // red: luma 76
      {0x00FF00, true},   // green: 150
      {0xFF0000, false},  // blue: 29
      {0x00FFFF, true},   // yellow: 226
      {0xFFFF00, true},   // cyan: 179
      {0x7F8081, true},   // 128.3
      {0x7F7F80, false},  // 127.3
  };
  // Eleven cases fit in one byte of width, and their eleven bits fill two data bytes.
  const int width = static_cast<int>(std::size(cases));
  TImage image(width, 1);
  std::vector<uint8_t> expected = {0, 0, static_cast<uint8_t>(width), 1, 0, 0};
  for (int x = 0; x < width; ++x) {
    image.SetPixelColor(x, 0, cases[x].Color);
    // The bit for x sits in byte 4 + x/8 under mask 0x80 >> x%8; for example x=9 uses byte 5, mask
    // 0x40. Padding bits stay 0.
    if (cases[x].White) expected[4 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  EXPECT_EQ(expected, EncodeImage(TFileTypeId::Wbmp, image, {}));
}

TEST(WbmpWrite, LargeSizesTakeMultiByteIntegers) {
  const TImage image = MakeBilevel(300, 129);
  const std::vector<uint8_t> bytes = EncodeImage(TFileTypeId::Wbmp, image, {});
  ASSERT_GE(bytes.size(), 6u);
  // 300 is 0x82 0x2C (2×128 + 44), and 129 is 0x81 0x01 (128 + 1).
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0x82, 0x2C, 0x81, 0x01}), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6));
  // 300 pixels need 38 bytes per row, so the file is 6 header bytes plus 38 × 129.
  EXPECT_EQ(6 + 38u * 129, bytes.size());
  TImage decoded;
  TIOParams params;
  DecodeImage(bytes, "wbmp", decoded, params);
  ExpectSameImage(image, decoded);
}
