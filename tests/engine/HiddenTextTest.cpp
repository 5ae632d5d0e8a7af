// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/HiddenText.h"
#include "tests/engine/EngineTestUtil.h"

namespace {

// Stream byte i as the low bits of carrier bytes 8i to 8i + 7.
uint8_t StreamByte(const TImage& image, size_t i) {
  // Bit k of stream byte i is the low bit of carrier byte 8i + k, least significant bit first.
  // Carrier bytes are the image's raw data bytes.
  uint8_t byte = 0;
  for (int k = 0; k < 8; ++k) byte = static_cast<uint8_t>(byte | ((image.Data()[8 * i + k] & 1) << k));
  return byte;
}

void SetStreamByte(TImage& image, size_t i, uint8_t byte) {
  for (int k = 0; k < 8; ++k) {
    uint8_t& v = image.Data()[8 * i + k];
    // Replaces only the low bit, so each carrier byte keeps its upper seven bits.
    v = static_cast<uint8_t>((v & ~1) | ((byte >> k) & 1));
  }
}

// The header is stream bytes 0–7: four marker bytes, then the data length as a little-endian
// 32-bit value in stream bytes 4–7.
void SetHeaderLength(TImage& image, uint32_t length) {
  for (int i = 0; i < 4; ++i) SetStreamByte(image, 4 + i, static_cast<uint8_t>(length >> (8 * i)));
}

TEST(HiddenText, AbcTouchesNothingAfterCarrierByte87) {
  const TImage original = PatternImage(100, 100);
  TImage image = original;
  // Eleven stream bytes take 88 carrier bytes (8 × 11), so carrier bytes 0–87 may change by one
  // and every later byte must stay untouched.
  EXPECT_EQ(WriteHiddenText(image, "abc"), 3);
  const std::vector<uint8_t> stream = {0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
  for (size_t i = 0; i < stream.size(); ++i) EXPECT_EQ(StreamByte(image, i), stream[i]) << i;
  for (size_t j = 0; j < original.Data().size(); ++j) {
    const int change = image.Data()[j] - original.Data()[j];
    ASSERT_TRUE(j < 88 ? std::abs(change) <= 1 : change == 0) << "carrier byte " << j;
  }
  EXPECT_EQ(ReadHiddenText(image), "abc");
}

// A carrier byte value before writing, the bit written into it, and the value expected afterwards.
struct TBitCase {
  uint8_t Before;
  bool Bit;
  uint8_t After;
};

class HiddenBitTest : public ::testing::TestWithParam<TBitCase> {};

// Data byte 0 lies in carrier bytes 64-71; the four marker bytes in 0-31 all take 0 bits.
TEST_P(HiddenBitTest, CarrierByteMovesByAtMostOne) {
  const TBitCase& c = GetParam();
  TImage image = SolidImage(30, 1, c.Before * 0x010101u);
  const uint8_t data = c.Bit ? 0xFF : 0x00;
  WriteHiddenData(image, std::span(&data, 1));
  // The length header (1) lies in carrier bytes 32–39, which hold a mix of bits. That is why only
  // the data bytes and, for zero bits, the markers are checked.
  for (int j = 64; j < 72; ++j) EXPECT_EQ(image.Data()[j], c.After) << j;
  if (!c.Bit) {
    for (int j = 0; j < 32; ++j) EXPECT_EQ(image.Data()[j], c.After) << j;
  }
}

// The cases show the rule: when the low bit must change, the byte moves up by one, except 255,
// which moves down. For example, 253 with a 0 bit becomes 254, not 252, and a byte whose low bit
// already matches stays as it is.
INSTANTIATE_TEST_SUITE_P(Cases, HiddenBitTest,
                         ::testing::Values(TBitCase{255, false, 254}, TBitCase{254, true, 255},
                                           TBitCase{253, false, 254}, TBitCase{255, true, 255},
                                           TBitCase{254, false, 254}, TBitCase{0, true, 1},
                                           TBitCase{0, false, 0}, TBitCase{1, false, 2},
                                           TBitCase{100, true, 101}));

// 40 × 10 pixels are 1200 carrier bytes, 150 stream bytes: room for 142 data bytes.
TEST(HiddenText, DataLongerThanTheCarrierIsCutWhileTheHeaderKeepsTheLength) {
  std::vector<uint8_t> data(200);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>('A' + i % 26);
  TImage image = PatternImage(40, 10);
  // The return value is the requested length (200), not the number of bytes that fit.
  EXPECT_EQ(WriteHiddenData(image, data), 200);

  // Prefilled with 0xEE so that bytes the read did not write stay recognisable.
  std::vector<uint8_t> buffer(200, 0xEE);
  // The header still announces 200. Only 1200 / 8 − 8 = 142 data bytes were actually stored.
  EXPECT_EQ(ReadHiddenData(image, buffer), 200);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 142, buffer.begin()));
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 142, buffer.end()), std::vector<uint8_t>(58, 0xEE));
  EXPECT_EQ(ReadHiddenText(image), std::string(data.begin(), data.begin() + 142));
}

struct THeaderCase {
  const char* Name;
  int64_t Length;  // written into the header
  uint8_t Marker;  // written into marker byte 2
  int32_t Result;  // of ReadHiddenData
  bool HasText;
};

class HiddenHeaderTest : public ::testing::TestWithParam<THeaderCase> {};

// A 20 × 20 image: 1200 carrier bytes.
TEST_P(HiddenHeaderTest, ValidOnlyWithZeroMarkerAndALengthBelowTheCarrierSize) {
  const THeaderCase& c = GetParam();
  TImage image = PatternImage(20, 20);
  WriteHiddenText(image, "hello");
  // The int64 is cast to uint32, so −1 becomes 0xFFFFFFFF and INT32_MIN becomes 0x80000000. The
  // read interprets these bits as signed again.
  SetHeaderLength(image, static_cast<uint32_t>(c.Length));
  SetStreamByte(image, 2, c.Marker);
  EXPECT_EQ(ReadHiddenData(image, {}), c.Result);
  const std::string text = ReadHiddenText(image);
  EXPECT_EQ(!text.empty(), c.HasText);
  if (c.HasText) {
    // With length 1199 the text reaches far past "hello", so only its first five bytes are
    // checked.
    EXPECT_EQ(text.substr(0, 5), "hello");
  }
}

// A length is compared with the carrier byte count, 20 × 20 × 3 = 1200, not with the stream size.
// Lengths 1200 and INT32_MAX therefore read as 0, while 1199 passes. Negative lengths are returned
// as they are but yield no text, and a nonzero marker yields 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, HiddenHeaderTest,
    ::testing::Values(THeaderCase{"Written", 5, 0, 5, true},
                      THeaderCase{"MinusOne", -1, 0, -1, false},
                      THeaderCase{"MostNegative", INT32_MIN, 0, INT32_MIN, false},
                      THeaderCase{"CarrierSize", 1200, 0, 0, false},
                      THeaderCase{"Huge", INT32_MAX, 0, 0, false},
                      THeaderCase{"JustBelowCarrierSize", 1199, 0, 1199, true},
                      THeaderCase{"Zero", 0, 0, 0, false},
                      THeaderCase{"MarkerSet", 5, 1, 0, false}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TTextCase {
  const char* Text;
  int32_t Bytes;  // as stored
};

class HiddenRoundTripTest : public ::testing::TestWithParam<TTextCase> {};

TEST_P(HiddenRoundTripTest, ReadsBackWhatWasWritten) {
  TImage image = PatternImage(64, 48);
  EXPECT_EQ(WriteHiddenText(image, GetParam().Text), GetParam().Bytes);
  EXPECT_EQ(ReadHiddenData(image, {}), GetParam().Bytes);
  EXPECT_EQ(ReadHiddenText(image), GetParam().Text);
}

// "Grüße aus Köln – 20 €" has 21 characters, each with a Windows-1252 code. Greek has none, so
// "Ελληνικά ü" is UTF-8 throughout: 8 × 2 + 1 + 2 = 19 bytes.
INSTANTIATE_TEST_SUITE_P(
    Texts, HiddenRoundTripTest,
    ::testing::Values(TTextCase{"", 0}, TTextCase{"abc", 3},
                      // Windows-1252 when every character fits: one byte each.
                      TTextCase{"Grüße aus Köln – 20 €", 21},
                      // UTF-8 otherwise.
                      TTextCase{"日本語", 9}, TTextCase{"Ελληνικά ü", 19}));

TEST(HiddenText, UmlautsAreStoredAsWindows1252Bytes) {
  TImage image = PatternImage(64, 48);
  WriteHiddenText(image, "Grüße");
  std::vector<uint8_t> bytes(5);
  ASSERT_EQ(ReadHiddenData(image, bytes), 5);
  // In Windows-1252, ü is 0xFC and ß is 0xDF.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'G', 'r', 0xFC, 0xDF, 'e'}));
}

// Below 22 pixels the header does not fit in the top row: reading goes on into the next rows.
TEST(HiddenText, NarrowImagesRoundTrip) {
  // A row holds 3 × width carrier bytes: 63 at width 21, fewer than the 64 header bytes; 66 at
  // width 22.
  for (int width : {1, 2, 5, 21, 22}) {
    TImage image = PatternImage(width, 60);
    WriteHiddenText(image, "narrow");
    EXPECT_EQ(ReadHiddenText(image), "narrow") << width;
  }
}

TEST(HiddenText, CarrierShorterThanTheHeaderHoldsNoText) {
  // These carriers hold 60, 3 and 63 bytes, all fewer than the 64 header bytes. Writing still
  // reports the 8 text bytes, and reading finds nothing.
  for (auto [w, h] : {std::pair{4, 5}, std::pair{1, 1}, std::pair{7, 3}}) {
    TImage image = PatternImage(w, h);
    EXPECT_EQ(WriteHiddenText(image, "too long"), 8);
    EXPECT_EQ(ReadHiddenData(image, {}), 0);
    EXPECT_EQ(ReadHiddenText(image), "");
  }
  TImage empty;
  EXPECT_EQ(ReadHiddenText(empty), "");
  EXPECT_EQ(WriteHiddenText(empty, "x"), 1);
}

TEST(HiddenText, TwoColourImagesReadAsConvertedAndBecome24BitWhenWritten) {
  // Black pixels give 0 bits, white ones 1 bits: pixel 11 of the top row is carrier bytes
  // 33-35, bits 1-3 of the length, so the header announces 14 bytes taken from row 1.
  TImage bilevel(40, 8, TPixelFormat::Bit1);
  bilevel.SetPixelColor(11, 0, 0xFFFFFF);
  for (int x = 0; x < 40; ++x) bilevel.SetPixelColor(x, 1, x % 3 ? 0xFFFFFF : 0);
  TImage converted = bilevel;
  converted.ConvertTo24Bit();
  std::vector<uint8_t> fromBilevel(64), fromConverted(64);
  EXPECT_EQ(ReadHiddenData(bilevel, fromBilevel), 14);
  EXPECT_EQ(ReadHiddenData(converted, fromConverted), 14);
  EXPECT_EQ(fromBilevel, fromConverted);
  EXPECT_NE(fromBilevel, std::vector<uint8_t>(64, 0));
  EXPECT_EQ(bilevel.BitsPerPixel(), 1);

  // Writing converts the image to 24 bits so that it can carry low bits.
  WriteHiddenText(bilevel, "zwei Farben");
  EXPECT_EQ(bilevel.BitsPerPixel(), 24);
  EXPECT_EQ(ReadHiddenText(bilevel), "zwei Farben");
}

// The extent counts the bytes as they are hidden: "ä" is one Windows-1252 byte, not two.
TEST(HiddenText, ItsExtentIsTheRowsItsStreamReaches) {
  // Worked rows: 22 × 1 holds 66 carrier bytes, and the 64 header bytes fit. 10 × 2 holds only 60,
  // so both rows are reached but the header is cut. "ä" is 9 stream bytes = 72 carrier bytes,
  // exactly one row of 24 pixels. At width 4 a row is 12 bytes, and 80 bytes need ⌈80 / 12⌉ = 7
  // rows.
  const struct {
    int W, H;
    const char* Text;
    int Rows;
    bool Fits;
  } cases[] = {
      {22, 1, "", 1, true},           // 64 carrier bytes of 66
      {10, 2, "", 2, false},          // 64 of 60: cut
      {24, 1, "\xC3\xA4", 1, true},   // 72 of 72
      {24, 1, "ab", 1, false},        // 80 of 72
      {4, 10, "ab", 7, true},         // 80 bytes in rows of 12
      {0, 0, "ab", 0, false},
  };
  for (const auto& c : cases) {
    // A width of zero stands for an image without pixels, whose extent is the empty rectangle.
    const TImage image = c.W ? TImage(c.W, c.H) : TImage();
    EXPECT_EQ(HiddenTextRows(image, c.Text), (TRect{0, 0, c.W, c.Rows})) << c.W << "x" << c.H;
    EXPECT_EQ(HiddenTextFits(image, c.Text), c.Fits) << c.W << "x" << c.H;
    if (c.Fits) {
      TImage copy = image;
      WriteHiddenText(copy, c.Text);
      EXPECT_EQ(ReadHiddenText(copy), c.Text);
    }
  }
}

}  // namespace
