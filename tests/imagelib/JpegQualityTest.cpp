// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The JPEG quality estimate: exact on scaled standard tables, and the same figure as
// ImageMagick's identify on files from other encoders.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "imagelib/ImageFile.h"
#include "imagelib/JpegQuality.h"
#include "tests/support/TestUtil.h"

namespace {

// Annex K tables, typed out again here rather than shared, so a slip in either copy shows.
constexpr std::array<int, 64> kLuma = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChroma = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

std::array<uint16_t, 64> Scaled(const std::array<int, 64>& base, int q, int maxEntry) {
  const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
  std::array<uint16_t, 64> out;
  for (size_t i = 0; i < 64; ++i)
    out[i] = static_cast<uint16_t>(std::clamp((base[i] * scale + 50) / 100, 1, maxEntry));
  return out;
}

TEST(JpegQualityEstimate, ScaledStandardTablesGiveTheirQuality) {
  for (int maxEntry : {255, 32767}) {
    for (int q = 1; q <= 100; ++q) {
      const auto luma = Scaled(kLuma, q, maxEntry);
      const auto chroma = Scaled(kChroma, q, maxEntry);
      EXPECT_EQ(EstimateJpegQuality(luma.data(), chroma.data()), q) << "max " << maxEntry;
      EXPECT_EQ(EstimateJpegQuality(luma.data(), nullptr), q) << "grey, max " << maxEntry;
    }
  }
}

TEST(JpegQualityEstimate, OtherTablesStayInRangeAndOrdered) {
  std::array<uint16_t, 64> flat;
  int previous = 101;
  for (int value : {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 255, 1000, 32767}) {
    flat.fill(static_cast<uint16_t>(value));
    const int q = EstimateJpegQuality(flat.data(), flat.data());
    EXPECT_GE(q, 1) << value;
    EXPECT_LE(q, 100) << value;
    // Coarser tables never estimate higher.
    EXPECT_LE(q, previous) << value;
    previous = q;
  }
  flat.fill(1);
  EXPECT_EQ(EstimateJpegQuality(flat.data(), nullptr), 100);
  flat.fill(255);
  EXPECT_EQ(EstimateJpegQuality(flat.data(), nullptr), 1);
}

// A colour picture as binary PPM, the input both cjpeg and convert take.
std::string WritePpm(const TTempDir& dir) {
  const TImage image = MakeTestImage(48, 40);
  std::string bytes = "P6\n48 40\n255\n";
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const uint8_t* p = image.Row(y) + 3 * x;
      bytes += static_cast<char>(p[2]);
      bytes += static_cast<char>(p[1]);
      bytes += static_cast<char>(p[0]);
    }
  const std::string path = dir.File("in.ppm");
  WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return path;
}

// Tables that are not a scaled standard pair, for cjpeg -qtables: natural order, luma then
// chroma.
std::string WriteTables(const TTempDir& dir, const std::string& name, int seed) {
  std::string text;
  unsigned state = static_cast<unsigned>(seed) * 2654435761u + 1;
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 64; ++i) {
      state = state * 1103515245u + 12345u;
      const int base = (t == 0 ? kLuma : kChroma)[static_cast<size_t>(i)];
      // The standard shape with a seed-dependent scale and jitter of a few steps.
      const int v = std::clamp(base * (20 + seed * 13) / 100 + static_cast<int>(state >> 28) - 7,
                               1, 255);
      text += std::to_string(v) + ((i % 8 == 7) ? "\n" : " ");
    }
  const std::string path = dir.File(name);
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
  return path;
}

int OurQuality(const std::string& path) {
  TImage image;
  TIOParams params;
  DecodeImage(ReadBytes(path), "jpg", image, params);
  return params.JpegQuality;
}

// identify's figure, or 0 where it cannot place the tables: %Q then prints its default
// quality, and only -verbose tells the two apart by leaving out the "Quality:" line.
int IdentifyQuality(const std::string& path) {
  const std::string text = ::Run(std::string(kIdentify) + " -verbose " + ShellQuote(path));
  const size_t at = text.find("\n  Quality: ");
  return at == std::string::npos ? 0 : std::stoi(text.substr(at + 12));
}

std::string MakeFile(const TTempDir& dir, const std::string& command) {
  static int counter = 0;
  const std::string out = dir.File("f" + std::to_string(++counter) + ".jpg");
  ::Run(command + " > " + ShellQuote(out) + " 2>/dev/null");
  return out;
}

TEST(JpegQualityEstimate, AgreesWithIdentifyOnOtherEncoders) {
  TTempDir dir;
  const std::string in = ShellQuote(WritePpm(dir));
  std::vector<std::string> commands;
  for (int q : {10, 37, 50, 75, 90, 98}) {
    const std::string qs = std::to_string(q);
    commands.push_back(std::string(kCjpeg) + " -baseline -quality " + qs + " " + in);
    commands.push_back(std::string(kCjpeg) + " -baseline -grayscale -quality " + qs + " " + in);
    commands.push_back(std::string(kConvert) + " " + in + " -quality " + qs + " jpg:-");
    commands.push_back(std::string(kConvert) + " " + in + " -colorspace gray -quality " + qs +
                       " jpg:-");
  }
  // Luma and chroma at different qualities, and tables of no standard scale at all.
  for (const char* pair : {"90,40", "40,90", "98,60", "60,98"})
    commands.push_back(std::string(kCjpeg) + " -quality " + pair + " " + in);
  for (int seed : {0, 1, 2, 3, 4, 5, 6}) {
    const std::string tables = WriteTables(dir, "t" + std::to_string(seed) + ".txt", seed);
    commands.push_back(std::string(kCjpeg) + " -baseline -quality 50 -qslots 0,1,1 -qtables " +
                       ShellQuote(tables) + " " + in);
  }

  for (const std::string& command : commands) {
    const std::string file = MakeFile(dir, command);
    const int theirs = IdentifyQuality(file);
    ASSERT_NE(theirs, 0) << "identify cannot place the tables of " << command;
    EXPECT_NEAR(OurQuality(file), theirs, 1) << command;
  }
}

// Where identify gives up (a coarse chroma table with a fine luma one, say), we still give a
// figure between the qualities the two tables were made with.
TEST(JpegQualityEstimate, MixedTablesIdentifyCannotPlace) {
  TTempDir dir;
  const std::string in = ShellQuote(WritePpm(dir));
  struct TCase {
    int Luma, Chroma;
  };
  for (const TCase& c : {TCase{75, 20}, TCase{95, 30}, TCase{45, 10}}) {
    const std::string pair = std::to_string(c.Luma) + "," + std::to_string(c.Chroma);
    const std::string file =
        MakeFile(dir, std::string(kCjpeg) + " -baseline -quality " + pair + " " + in);
    EXPECT_EQ(IdentifyQuality(file), 0) << pair;
    const int ours = OurQuality(file);
    EXPECT_GE(ours, std::min(c.Luma, c.Chroma)) << pair;
    EXPECT_LE(ours, std::max(c.Luma, c.Chroma)) << pair;
  }
}

// cjpeg without -baseline keeps table entries above 255 at low qualities. identify cannot
// place such tables and falls back to its default; we still know the exact quality.
TEST(JpegQualityEstimate, ExtendedTablesFromCjpegGiveTheirQuality) {
  TTempDir dir;
  const std::string ppm = WritePpm(dir);
  for (int q : {1, 5, 10, 20}) {
    const std::string file = MakeFile(
        dir, std::string(kCjpeg) + " -quality " + std::to_string(q) + " " + ShellQuote(ppm));
    EXPECT_EQ(IdentifyQuality(file), 0) << q;
    EXPECT_EQ(OurQuality(file), q);
  }
}

}  // namespace
