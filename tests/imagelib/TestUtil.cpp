/*
 * Helpers shared by the image tests: a temporary folder that deletes itself, shell commands run
 * with their output captured, two generated test pictures, decoding through the ImageMagick
 * command-line tools, and pixel comparisons. DecodeWithImageMagick builds on Run and ShellQuote,
 * calling identify for the size and then convert for the raw pixels. Pictures keep three bytes per
 * pixel in blue, green, red order, so bytes coming from ImageMagick in red, green, blue order are
 * swapped on the way in.
 */
#include "tests/imagelib/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

// Tries up to 100 names, each from a fresh random number plus the attempt count. create_directory
// returns false when the name already exists, so a clash moves on to the next attempt, and the
// constructor throws only after 100 clashes.
TTempDir::TTempDir() {
  std::random_device rd;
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

// The error_code overload keeps the destructor from throwing if removal fails.
TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(Dir, ec);
}

// Inside single quotes the shell expands nothing, so only a quote needs care: it closes the quote,
// adds an escaped quote and reopens, so it's becomes 'it'\''s'.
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

// Only standard output is captured. A non-zero or abnormal exit records a test failure that shows
// the output, then throws so the caller stops.
std::string Run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  std::string out;
  std::array<char, 4096> buf;
  size_t got;
  while ((got = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), got);
  // Releasing before pclose lets the pipe be closed once while keeping its exit status.
  int status = pclose(pipe.release());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "command failed: " << command << "\n" << out;
    throw std::runtime_error("command failed: " + command);
  }
  return out;
}

// Blue ramps from left to right and green from top to bottom. Red alternates between 20 and 230 in
// 8-pixel checks, and the top-left tenth is white. max(1, n-1) avoids dividing by zero for a size
// of 1. At width 67, x=66 gives 255 and x=33 gives 127.
TImage MakeTestImage(int width, int height) {
  TImage image(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      uint8_t* p = row + 3 * x;
      p[0] = static_cast<uint8_t>((x * 255) / std::max(1, width - 1));            // blue
      p[1] = static_cast<uint8_t>((y * 255) / std::max(1, height - 1));           // green
      p[2] = static_cast<uint8_t>(((x / 8 + y / 8) % 2) ? 230 : 20);              // red
      if (x < width / 10 && y < height / 10) p[0] = p[1] = p[2] = 255;            // white corner
    }
  }
  return image;
}

// Smooth ramps with a small sine texture, clamped to 0..255, in the same channel order as
// MakeTestImage.
TImage MakePhotoLikeImage(int width, int height) {
  TImage image(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      const double texture = 12 * std::sin(x * 0.21) * std::cos(y * 0.17);
      auto clamp = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
      row[3 * x] = clamp(60 + 120.0 * x / width + texture);
      row[3 * x + 1] = clamp(90 + 100.0 * y / height - texture);
      row[3 * x + 2] = clamp(200 - 80.0 * (x + y) / (width + height) + texture / 2);
    }
  }
  return image;
}

// The [0] suffix picks the first frame. Alpha is dropped, so only colour comes back.
TImage DecodeWithImageMagick(const std::string& path) {
  const std::string size = Run(std::string(kIdentify) + " -format '%w %h' " + ShellQuote(path + "[0]"));
  std::istringstream in(size);
  int w = 0, h = 0;
  in >> w >> h;
  TImage image(w, h);
  const std::string rgb = Run(std::string(kConvert) + " " + ShellQuote(path + "[0]") +
                              " -depth 8 -alpha off rgb:-");
  // For 37 x 23 the output must be exactly 2553 bytes.
  if (rgb.size() != static_cast<size_t>(w) * h * 3)
    throw std::runtime_error("ImageMagick gave an unexpected number of bytes for " + path);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < w; ++x) {
      const size_t i = (static_cast<size_t>(y) * w + x) * 3;
      row[3 * x] = static_cast<uint8_t>(rgb[i + 2]);
      row[3 * x + 1] = static_cast<uint8_t>(rgb[i + 1]);
      row[3 * x + 2] = static_cast<uint8_t>(rgb[i]);
    }
  }
  return image;
}

// Compares every byte up to Stride in each row. Different sizes give 0, the worst score, and
// identical pictures give 99 instead of infinity. An MSE of 6.5 gives 10*log10(65025/6.5), which
// is about 40.0.
double Psnr(const TImage& a, const TImage& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 0;
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (size_t i = 0; i < a.Stride(); ++i) {
      const double d = double(a.Row(y)[i]) - double(b.Row(y)[i]);
      sum += d * d;
    }
  const double mse = sum / (double(a.Stride()) * a.Height());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Returns -1 for different sizes, so a size mismatch never reads as zero differences.
int64_t DifferingPixels(const TImage& a, const TImage& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int64_t n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.PixelColor(x, y) != b.PixelColor(x, y)) ++n;
  return n;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces any existing file and reports no error.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
