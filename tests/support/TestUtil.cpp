// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

#include "imagelib/ImageFile.h"

// Builds the shared fixtures and checks for the image tests: a self-removing temporary folder,
// shell commands run through popen, synthetic pictures, and comparisons against ImageMagick's
// decoding. DecodeWithImageMagick asks identify for the size and convert for raw 16-bit RGBA, both
// through Run with ShellQuote'd paths. ExpectReadsLikeImageMagick passes that reference to
// ExpectReadsLike, which loads the same file with the library's reader and compares colours with
// DifferingPixels and alpha with AlphaPlane. Failures are reported through gtest macros.
TTempDir::TTempDir() {
  std::random_device rd;
  // Up to 100 names are tried. create_directory returns false when the name already exists, so a
  // clash moves on to a fresh random number and attempt suffix.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("vantoria-test-" + std::to_string(rd()) + std::to_string(attempt));
    if (std::filesystem::create_directory(candidate)) {
      Dir = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TTempDir::~TTempDir() {
  // The error_code overload keeps the destructor from throwing when the folder is already gone or
  // cannot be removed.
  std::error_code ec;
  std::filesystem::remove_all(Dir, ec);
}

// Inside single quotes the shell expands nothing. Each embedded quote closes the quoting, adds an
// escaped quote and reopens, so it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string Run(const std::string& command) {
  // With pclose as the deleter, the pipe is closed if anything throws while reading. release hands
  // the pipe back so that its exit status is read by exactly one pclose.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  std::string out;
  std::array<char, 4096> buf;
  size_t got;
  while ((got = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), got);
  int status = pclose(pipe.release());
  // A command killed by a signal fails too, not only a nonzero exit. Its output goes into the
  // gtest failure so the tool's message shows in the log.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "command failed: " << command << "\n" << out;
    throw std::runtime_error("command failed: " + command);
  }
  return out;
}

TImage MakeTestImage(int width, int height) {
  TImage image(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      uint8_t* p = row + 3 * x;
      // max(1, width - 1) avoids dividing by zero for one-pixel widths and lets the last column
      // reach 255. With width 101, x = 50 gives 12750 / 100 = 127.
      p[0] = static_cast<uint8_t>((x * 255) / std::max(1, width - 1));            // blue
      p[1] = static_cast<uint8_t>((y * 255) / std::max(1, height - 1));           // green
      // Hard edges come from an 8x8 checkerboard: (0,0) gives 20 and (8,0) gives 230.
      p[2] = static_cast<uint8_t>(((x / 8 + y / 8) % 2) ? 230 : 20);              // red
      // The corner covers the first tenth of each axis, so it is empty when width or height is
      // under 10.
      if (x < width / 10 && y < height / 10) p[0] = p[1] = p[2] = 255;            // white corner
    }
  }
  return image;
}

TImage MakePhotoLikeImage(int width, int height) {
  TImage image(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      // The texture stays within ±12. It is added to the first byte, subtracted from the second
      // and half added to the third, so the channels move apart.
      const double texture = 12 * std::sin(x * 0.21) * std::cos(y * 0.17);
      // Clamping before the cast is needed because converting an out-of-range double to uint8_t is
      // undefined.
      auto clamp = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
      row[3 * x] = clamp(60 + 120.0 * x / width + texture);
      row[3 * x + 1] = clamp(90 + 100.0 * y / height - texture);
      row[3 * x + 2] = clamp(200 - 80.0 * (x + y) / (width + height) + texture / 2);
    }
  }
  return image;
}

TImage DecodeWithImageMagick(const std::string& path, std::vector<uint8_t>* alpha) {
  // [0] selects the first frame, so a multi-image file yields one picture. The quoting also covers
  // the brackets and any spaces in the path.
  const std::string first = ShellQuote(path + "[0]");
  const std::string size = Run(std::string(kIdentify) + " -format '%w %h' " + first);
  int w = 0, h = 0;
  // If the size text does not parse, w and h stay 0, and the size check then passes only for empty
  // output.
  std::sscanf(size.c_str(), "%d %d", &w, &h);
  const std::string rgba =
      Run(std::string(kConvert) + " " + first + " -depth 16 -endian LSB rgba:-");
  TImage image(w, h);
  const size_t pixels = size_t(w) * h;
  // 8 bytes per pixel: four 16-bit samples in R, G, B, A order.
  if (rgba.size() != pixels * 8) throw std::runtime_error("unexpected output size from ImageMagick for " + path);
  auto sample = [&](size_t i) {
    // -endian LSB puts the low byte of each sample first.
    return Scale16To8(static_cast<uint16_t>(uint8_t(rgba[2 * i]) | (uint8_t(rgba[2 * i + 1]) << 8)));
  };
  if (alpha) alpha->assign(pixels, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t p = size_t(y) * w + x;
      // The first sample (red) goes in the low byte, green in the next and blue above.
      image.SetPixelColor(x, y, sample(4 * p) | (sample(4 * p + 1) << 8) | (sample(4 * p + 2) << 16));
      if (alpha) (*alpha)[p] = sample(4 * p + 3);
    }
  return image;
}

std::vector<uint8_t> AlphaPlane(const TImage& image) {
  std::vector<uint8_t> out;
  for (int y = 0; y < image.Height(); ++y)
    out.insert(out.end(), image.AlphaRow(y), image.AlphaRow(y) + image.Width());
  return out;
}

TImage WithAlpha(TImage image) {
  image.AddAlpha();
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      image.AlphaRow(y)[x] = static_cast<uint8_t>(x == 0 ? 0 : (x * 37 + y * 11) % 256);
  // Pixel (1,0) would be 37 and is forced to 255. This is skipped for width 1, which has no such
  // pixel.
  if (image.Width() > 1) image.AlphaRow(0)[1] = 255;  // one fully opaque pixel
  return image;
}

TImage MakeBilevel(int width, int height) {
  TImage image(width, height, TPixelFormat::Bit1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.SetPixelColor(x, y, ((x * x + y * 3) % 7) < 3 ? 0xFFFFFF : 0);
  return image;
}

void ExpectSameImage(const TImage& expected, const TImage& actual) {
  // ASSERT returns from this function on a mismatch, so buffers of different shapes are never
  // compared.
  ASSERT_EQ(expected.Width(), actual.Width());
  ASSERT_EQ(expected.Height(), actual.Height());
  ASSERT_EQ(expected.PixelFormat(), actual.PixelFormat());
  EXPECT_EQ(expected.Data(), actual.Data());
  ASSERT_EQ(expected.HasAlpha(), actual.HasAlpha());
  if (expected.HasAlpha()) {
    EXPECT_EQ(AlphaPlane(expected), AlphaPlane(actual));
  }
}

int MaxChannelDifference(const TImage& a, const TImage& b, const std::vector<uint8_t>* alpha) {
  EXPECT_EQ(a.Width(), b.Width());
  EXPECT_EQ(a.Height(), b.Height());
  // 255 is the largest possible channel difference, so a size mismatch also fails any tolerance
  // check.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 255;
  int most = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      // The plane is indexed row after row, the layout that AlphaPlane and DecodeWithImageMagick
      // produce.
      if (alpha && (*alpha)[size_t(y) * a.Width() + x] == 0) continue;
      const uint32_t ca = a.PixelColor(x, y), cb = b.PixelColor(x, y);
      // Shifts 0, 8 and 16 cover three channels. The top byte of the colour is ignored.
      for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(int((ca >> shift) & 0xFF) - int((cb >> shift) & 0xFF)));
    }
  return most;
}

double Psnr(const TImage& a, const TImage& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 0;
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (size_t i = 0; i < a.Stride(); ++i) {
      const double d = double(a.Row(y)[i]) - double(b.Row(y)[i]);
      sum += d * d;
    }
  const double mse = sum / (double(a.Stride()) * a.Height());
  // Identical images would give an infinite ratio, so 99 dB is returned instead. An mse of 1 gives
  // 10 * log10(65025), about 48.1 dB.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

int64_t DifferingPixels(const TImage& a, const TImage& b) {
  // -1 for a size mismatch, so EXPECT_EQ(0, ...) fails instead of counting out of range.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int64_t n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.PixelColor(x, y) != b.PixelColor(x, y)) ++n;
  return n;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, not an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string DecodeError(const std::vector<uint8_t>& bytes, const std::string& hint) {
  TImage image;
  TIOParams params;
  // Only TImageError is caught. Other exceptions propagate, and a successful decode returns "".
  try {
    DecodeImage(bytes, hint, image, params);
  } catch (const TImageError& e) {
    return e.what();
  }
  return "";
}

void PutLE(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  // For example, v = 0x0102 with bytes = 2 appends 0x02 then 0x01.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Noise(size_t count, uint32_t seed) {
  std::vector<uint8_t> out(count);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte of each state is used. The same seed always yields the same bytes.
    b = static_cast<uint8_t>(seed >> 24);
  }
  return out;
}

void ExpectReadsLike(const std::string& path, const TReadExpectation& expect,
                     const TImage& reference, const std::vector<uint8_t>& referenceAlpha) {
  TImage image;
  TIOParams params;
  LoadImageFile(path, image, params);
  // None means the detected type is not checked.
  if (expect.Type != TFileTypeId::None) {
    EXPECT_EQ(params.SourceType, expect.Type);
  }
  if (expect.Honest) {
    EXPECT_TRUE(params.Warnings.empty()) << params.Warnings.front();
  }
  EXPECT_EQ(expect.Format, image.PixelFormat());
  // Colours are compared whatever the storage format, which the line above checks on its own.
  EXPECT_EQ(0, DifferingPixels(reference, image));
  // ASSERT stops here when alpha presence differs, so the planes are compared only when both
  // exist.
  ASSERT_EQ(expect.Alpha, image.HasAlpha());
  if (expect.Alpha) {
    EXPECT_EQ(referenceAlpha, AlphaPlane(image));
  }
}

void ExpectReadsLikeImageMagick(const std::string& path, const TReadExpectation& expect) {
  std::vector<uint8_t> alpha;
  const TImage reference = DecodeWithImageMagick(path, &alpha);
  ExpectReadsLike(path, expect, reference, alpha);
}

std::vector<uint8_t> RgbIccProfile(size_t size) {
  // 132 bytes holds the 128-byte header plus a zero tag count. Smaller requests are raised to
  // that.
  std::vector<uint8_t> icc(std::max<size_t>(size, 132), 0);
  const auto put = [&](size_t at, uint32_t v) {
    // Fields are written big-endian, most significant byte first.
    for (int i = 0; i < 4; ++i) icc[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  // The size field records the actual vector size, including any raising to 132.
  put(0, static_cast<uint32_t>(icc.size()));
  put(8, 0x02100000);
  std::memcpy(&icc[12], "mntrRGB XYZ ", 12);
  std::memcpy(&icc[36], "acsp", 4);
  put(68, 0x0000F6D6);
  put(72, 0x00010000);
  put(76, 0x0000D32D);
  // The filler depends on size, so profiles of different sizes differ beyond their headers.
  for (size_t i = 132; i < icc.size(); ++i) icc[i] = static_cast<uint8_t>((i * 7919 + size) >> 3);
  return icc;
}
