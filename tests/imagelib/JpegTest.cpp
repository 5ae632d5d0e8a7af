// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The JPEG codec: decoding against ImageMagick, what a written file carries, and hostile input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

std::vector<uint8_t> Encode(const TImage& image, const TIOParams& params = {}) {
  return EncodeImage(TFileTypeId::Jpeg, image, params);
}

TImage Decode(const std::vector<uint8_t>& bytes, TIOParams* paramsOut = nullptr) {
  TImage image;
  TIOParams params;
  DecodeImage(bytes, "jpg", image, params);
  if (paramsOut) *paramsOut = params;
  return image;
}

// The test picture as binary PPM, for cjpeg and convert.
std::string WritePpm(const TTempDir& dir, int width, int height) {
  const TImage image = MakeTestImage(width, height);
  std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = image.Row(y) + 3 * x;
      bytes += static_cast<char>(p[2]);
      bytes += static_cast<char>(p[1]);
      bytes += static_cast<char>(p[0]);
    }
  const std::string path = dir.File("in.ppm");
  WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return path;
}

TEST(JpegRoundTrip, EveryQualityReadsBackExactly) {
  const TImage image = MakeTestImage(24, 16);
  for (int q = 1; q <= 100; ++q) {
    TIOParams params;
    params.JpegQuality = q;
    TIOParams read;
    const TImage back = Decode(Encode(image, params), &read);
    EXPECT_EQ(read.JpegQuality, q);
    EXPECT_EQ(back.Width(), 24);
    EXPECT_EQ(back.Height(), 16);
  }
}

TEST(JpegRoundTrip, QualityOutsideTheRangeIsClamped) {
  const TImage image = MakeTestImage(16, 16);
  for (auto [asked, written] : {std::pair{0, 1}, {-5, 1}, {101, 100}, {1000, 100}}) {
    TIOParams params;
    params.JpegQuality = asked;
    TIOParams read;
    Decode(Encode(image, params), &read);
    EXPECT_EQ(read.JpegQuality, written) << asked;
  }
}

// Our encoder makes the same pixels as cjpeg at the same quality (the Huffman tables and
// headers may differ), and ImageMagick decodes our file as we do.
TEST(JpegRoundTrip, PixelsMatchCjpegAndImageMagickSeesTheSame) {
  TTempDir dir;
  const int width = 67, height = 45;  // not a multiple of the 16-pixel MCU
  const TImage image = MakeTestImage(width, height);
  for (int q : {30, 90}) {
    TIOParams params;
    params.JpegQuality = q;
    const std::vector<uint8_t> bytes = Encode(image, params);
    const TImage ours = Decode(bytes);
    // 4:2:0 chroma costs the test picture's 8-pixel red squares most of their edges.
    EXPECT_GT(Psnr(image, ours), 20.0) << q;

    const std::string cjpeg = dir.File("cjpeg.jpg");
    ::Run(std::string(kCjpeg) + " -quality " + std::to_string(q) + " " +
          ShellQuote(WritePpm(dir, width, height)) + " > " + ShellQuote(cjpeg));
    EXPECT_EQ(DifferingPixels(ours, Decode(ReadBytes(cjpeg))), 0) << q;

    const std::string path = dir.File("ours.jpg");
    WriteBytes(path, bytes);
    EXPECT_LE(MaxChannelDifference(ours, DecodeWithImageMagick(path)), 1) << q;
  }
}

TEST(JpegRoundTrip, OneBitImageIsWrittenAsGreyAndAlphaIsLeftOut) {
  TTempDir dir;
  TImage bits(37, 21, TPixelFormat::Bit1);
  for (int y = 0; y < bits.Height(); ++y)
    for (int x = 0; x < bits.Width(); ++x)
      bits.SetPixelColor(x, y, (x / 6 + y / 6) % 2 ? 0xFFFFFF : 0);
  bits.AddAlpha(7);
  TIOParams params;
  params.JpegQuality = 100;
  const std::vector<uint8_t> bytes = Encode(bits, params);
  const std::string path = dir.File("bits.jpg");
  WriteBytes(path, bytes);
  EXPECT_EQ(::Run(std::string(kIdentify) + " -format %[channels] " + ShellQuote(path)), "gray");

  const TImage back = Decode(bytes);
  EXPECT_FALSE(back.HasAlpha());
  ASSERT_EQ(back.PixelFormat(), TPixelFormat::Rgb24);
  TImage expected = bits;
  expected.RemoveAlpha();
  expected.ConvertTo24Bit();
  // Hard black and white edges ring a little even at quality 100.
  EXPECT_GT(Psnr(expected, back), 30.0);
  EXPECT_EQ(back.PixelColor(2, 2), 0u);
  EXPECT_EQ(back.PixelColor(8, 2), 0xFFFFFFu);
}

TEST(JpegRoundTrip, ResolutionIsKept) {
  struct TCase {
    double DpiX, DpiY;
    double ReadX, ReadY;
  };
  const TCase cases[] = {
      {300, 300, 300, 300},
      {72, 144, 72, 144},
      {254, 508, 254, 508},            // whole in both units: stays in inches
      {118 * 2.54, 118 * 2.54, 118 * 2.54, 118 * 2.54},  // came from dots per cm
      {299.6, 299.6, 300, 300},        // rounded to whole dots per inch
      {0, 0, 0, 0},                    // unknown stays unknown
      {150, 0, 150, 150},              // one axis given: square pixels
  };
  const TImage image = MakeTestImage(8, 8);
  for (const TCase& c : cases) {
    TIOParams params;
    params.DpiX = c.DpiX;
    params.DpiY = c.DpiY;
    TIOParams read;
    Decode(Encode(image, params), &read);
    EXPECT_NEAR(read.DpiX, c.ReadX, 1e-9) << c.DpiX << " x " << c.DpiY;
    EXPECT_NEAR(read.DpiY, c.ReadY, 1e-9) << c.DpiX << " x " << c.DpiY;
  }
}

TEST(JpegRead, ResolutionFromImageMagickFiles) {
  TTempDir dir;
  const std::string ppm = WritePpm(dir, 16, 16);
  struct TCase {
    const char* Options;
    double Dpi;
  };
  const TCase cases[] = {
      {"-units PixelsPerInch -density 240", 240},
      {"-units PixelsPerCentimeter -density 40", 40 * 2.54},
  };
  for (const TCase& c : cases) {
    const std::string out = dir.File("d.jpg");
    ::Run(std::string(kConvert) + " " + ShellQuote(ppm) + " " + c.Options + " " + ShellQuote(out));
    TIOParams params;
    Decode(ReadBytes(out), &params);
    EXPECT_NEAR(params.DpiX, c.Dpi, 1e-9) << c.Options;
    EXPECT_NEAR(params.DpiY, c.Dpi, 1e-9) << c.Options;
  }
}

TEST(JpegRoundTrip, ColourProfileSurvivesAndImageMagickFindsIt) {
  TTempDir dir;
  const TImage image = MakeTestImage(8, 8);
  // An RGB profile goes through APP2 markers unchanged; the long one needs three markers.
  for (size_t size : {size_t{200}, size_t{3000}, size_t{150000}}) {
    TIOParams params;
    params.IccProfile = RgbIccProfile(size);
    const std::vector<uint8_t> bytes = Encode(image, params);
    TIOParams read;
    Decode(bytes, &read);
    EXPECT_EQ(read.IccProfile, params.IccProfile) << size;

    const std::string jpg = dir.File("icc.jpg");
    const std::string icc = dir.File("out.icc");
    WriteBytes(jpg, bytes);
    ::Run(std::string(kConvert) + " " + ShellQuote(jpg) + " " + ShellQuote(icc));
    EXPECT_EQ(ReadBytes(icc), params.IccProfile) << size;
  }
  TIOParams none;
  Decode(Encode(image), &none);
  EXPECT_TRUE(none.IccProfile.empty());
}

// Files of other encoders in the layouts photographs come in, decoded like ImageMagick does.
// The decoder writes into a buffer that may hold an earlier photo; every byte must be its own.
TEST(JpegRead, DecodingIntoARecycledBufferGivesTheSamePixels) {
  const TImage sources[] = {MakePhotoLikeImage(37, 23), MakeBilevel(37, 23)};  // colour, grey
  for (const TImage& source : sources) {
    const std::vector<uint8_t> bytes = Encode(source);
    const TImage expected = Decode(bytes);
    const TPixelBufferReuse reuse;
    TImage stale(64, 64);
    std::fill(stale.Data().begin(), stale.Data().end(), uint8_t{0x5A});
    TImage::Recycle(std::move(stale));
    ExpectSameImage(expected, Decode(bytes));
  }
}

TEST(JpegRead, MatchesImageMagickDecode) {
  TTempDir dir;
  const std::string ppm = ShellQuote(WritePpm(dir, 61, 43));
  struct TCase {
    std::string Name;
    std::string Command;
    int Tolerance;
  };
  const std::string cjpeg = std::string(kCjpeg) + " -quality 85 ";
  const std::string convert = std::string(kConvert) + " " + ppm + " -quality 85 ";
  const TCase cases[] = {
      {"baseline 4:2:0", cjpeg + ppm, 1},
      {"4:4:4", cjpeg + "-sample 1x1 " + ppm, 1},
      {"4:2:2", cjpeg + "-sample 2x1 " + ppm, 1},
      {"progressive", cjpeg + "-progressive " + ppm, 1},
      {"restart markers", cjpeg + "-restart 1 " + ppm, 1},
      {"arithmetic", cjpeg + "-arithmetic " + ppm, 1},
      {"greyscale", cjpeg + "-grayscale " + ppm, 1},
      {"greyscale progressive", cjpeg + "-grayscale -progressive " + ppm, 1},
      {"RGB without colour transform", cjpeg + "-rgb " + ppm, 1},
      // ImageMagick stores CMYK as YCCK (Adobe transform 2); with the transform byte set to 0
      // the same samples are plain CMYK to every decoder.
      {"YCCK", convert + "-colorspace CMYK jpg:-", 2},
      {"YCCK progressive", convert + "-colorspace CMYK -interlace JPEG jpg:-", 2},
      {"CMYK", convert + "-colorspace CMYK jpg:- | perl -0777 -pe 's/(Adobe.{6})\\x02/$1\\x00/s'", 2},
  };
  for (const TCase& c : cases) {
    const std::string path = dir.File("x.jpg");
    ::Run(c.Command + " > " + ShellQuote(path));
    TImage ours;
    ASSERT_NO_THROW(ours = Decode(ReadBytes(path))) << c.Name;
    EXPECT_LE(MaxChannelDifference(ours, DecodeWithImageMagick(path)), c.Tolerance) << c.Name;
    if (c.Name.starts_with("grey")) {
      for (int y = 0; y < ours.Height(); ++y)
        for (int x = 0; x < ours.Width(); ++x) {
          const uint8_t* p = ours.Row(y) + 3 * x;
          ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << c.Name << " at " << x << "," << y;
        }
    }
  }
}

// ------------------------------------------------------------------------------------------
// Hostile input

std::vector<uint8_t> SmallJpeg(bool progressive = false) {
  TTempDir dir;
  const std::string ppm = WritePpm(dir, 40, 24);
  const std::string bytes =
      ::Run(std::string(kCjpeg) + (progressive ? " -progressive " : " ") + ShellQuote(ppm));
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Offset of the first marker with the given code, checked to exist.
size_t FindMarker(const std::vector<uint8_t>& bytes, uint8_t code) {
  for (size_t i = 2; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == code) return i;
  ADD_FAILURE() << "marker " << int(code) << " not found";
  return 0;
}

void ExpectImageError(const std::vector<uint8_t>& bytes, const std::string& what) {
  try {
    Decode(bytes);
    ADD_FAILURE() << what << ": decoded without error";
  } catch (const TImageError& e) {
    EXPECT_NE(std::string(e.what()), "") << what;
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": wrong exception: " << e.what();
  }
}

TEST(JpegCorrupt, TruncatedFilesAreErrors) {
  for (bool progressive : {false, true}) {
    const std::vector<uint8_t> good = SmallJpeg(progressive);
    const TImage whole = Decode(good);
    const size_t sos = FindMarker(good, 0xDA);
    // Inside the headers, right after the scan header, in the middle and near the end of the
    // data.
    for (size_t keep : {size_t{3}, sos / 2, sos + 20, (sos + good.size()) / 2, good.size() - 4}) {
      const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(keep));
      ExpectImageError(cut, (progressive ? "progressive cut at " : "cut at ") +
                                std::to_string(keep));
    }
    // Without just the end marker a sequential file has every row, a progressive one may lack
    // scans.
    const std::vector<uint8_t> noEnd(good.begin(), good.end() - 2);
    if (progressive) {
      ExpectImageError(noEnd, "progressive without end marker");
    } else {
      TImage image;
      ASSERT_NO_THROW(image = Decode(noEnd));
      EXPECT_EQ(DifferingPixels(image, whole), 0);
    }
  }
}

TEST(JpegCorrupt, DamagedStructuresAreErrors) {
  const std::vector<uint8_t> good = SmallJpeg();
  const size_t sof = FindMarker(good, 0xC0);
  const size_t dqt = FindMarker(good, 0xDB);
  const size_t dht = FindMarker(good, 0xC4);
  const size_t sos = FindMarker(good, 0xDA);
  struct TCase {
    std::string Name;
    size_t Offset;
    std::vector<uint8_t> Bytes;
  };
  const TCase cases[] = {
      {"SOF length", sof + 2, {0x00, 0x03}},
      {"zero height", sof + 5, {0x00, 0x00}},
      {"zero components", sof + 9, {0x00}},
      {"bad sampling factor", sof + 11, {0x55}},
      {"DQT table number", dqt + 4, {0x07}},
      {"DHT counts overflow", dht + 5, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"SOS component count", sos + 4, {0x09}},
      {"SOS unknown table", sos + 6, {0x77}},
      {"stray marker in data", sos + 30, {0xFF, 0xD9}},
      {"invalid Huffman codes", sos + 20, {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}},
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> bad = good;
    ASSERT_LE(c.Offset + c.Bytes.size(), bad.size()) << c.Name;
    std::copy(c.Bytes.begin(), c.Bytes.end(), bad.begin() + static_cast<long>(c.Offset));
    ExpectImageError(bad, c.Name);
  }
}

// Single bit flips all over a file: a flip may go unnoticed in the pixel data, but the decoder
// never crashes, hangs or throws anything but TImageError. Runs under the sanitizers too.
TEST(JpegCorrupt, BitFlipsNeverCrash) {
  for (bool progressive : {false, true}) {
    const std::vector<uint8_t> good = SmallJpeg(progressive);
    int errors = 0;
    for (size_t i = 2; i < good.size(); i += 3) {
      std::vector<uint8_t> bad = good;
      bad[i] ^= static_cast<uint8_t>(1u << (i % 8));
      try {
        Decode(bad);
      } catch (const TImageError&) {
        ++errors;
      } catch (const std::exception& e) {
        ADD_FAILURE() << "flip at " << i << ": wrong exception: " << e.what();
      }
    }
    EXPECT_GT(errors, 0);
  }
}

TEST(JpegCorrupt, HugeDeclaredSizeIsRefusedBeforeAllocating) {
  std::vector<uint8_t> bad = SmallJpeg();
  const size_t sof = FindMarker(bad, 0xC0);
  for (size_t i : {sof + 5, sof + 7}) {  // height, width: 65500 each
    bad[i] = 0xFF;
    bad[i + 1] = 0xDC;
  }
  try {
    Decode(bad);
    ADD_FAILURE() << "decoded";
  } catch (const TImageError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
}

// A progressive file whose first scan, with the Huffman tables it uses, is repeated over and
// over: each repeat walks the whole coefficient buffer, so the reader stops at a sane number
// of scans.
TEST(JpegCorrupt, EndlessScansAreRefused) {
  const std::vector<uint8_t> good = SmallJpeg(true);
  const size_t firstDht = FindMarker(good, 0xC4);
  const size_t firstSos = FindMarker(good, 0xDA);
  ASSERT_LT(firstDht, firstSos);
  // The scan's data ends at the first marker that is neither stuffing nor a restart marker.
  size_t end = firstSos + 2 + (size_t{good[firstSos + 2]} << 8 | good[firstSos + 3]);
  while (end + 1 < good.size() &&
         !(good[end] == 0xFF && good[end + 1] != 0 && (good[end + 1] & 0xF8) != 0xD0))
    ++end;
  ASSERT_LT(end + 1, good.size());
  std::vector<uint8_t> bad(good.begin(), good.end() - 2);
  for (int i = 0; i < 2000; ++i)
    bad.insert(bad.end(), good.begin() + static_cast<long>(firstDht),
               good.begin() + static_cast<long>(end));
  bad.insert(bad.end(), {0xFF, 0xD9});
  try {
    Decode(bad);
    ADD_FAILURE() << "decoded";
  } catch (const TImageError& e) {
    EXPECT_NE(std::string(e.what()).find("scans"), std::string::npos) << e.what();
  }
}

}  // namespace
