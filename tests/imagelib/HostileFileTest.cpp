// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Tiny files that declare huge pictures. Each is loaded in a child process, so its peak memory
// can be read from the kernel: refused quickly and cheaply, with a message that names the
// declared size and the file's size.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

struct TChildLoad {
  bool Loaded = false;
  std::string Message;   // the error the load gave, "" when it loaded
  long PeakKiB = 0;      // the child's peak resident memory
  double Seconds = 0;
};

// Loads the file in a forked child, which writes its outcome into a pipe: "ok" or the error.
TChildLoad LoadInChild(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    std::string outcome = "ok";
    try {
      TImage image;
      TIOParams params;
      LoadImageFile(path, image, params);
    } catch (const std::exception& e) {
      outcome = std::string("error:") + e.what();
    }
    const ssize_t written = write(fds[1], outcome.data(), outcome.size());
    _exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 3);
  }
  close(fds[1]);
  std::string outcome;
  char buffer[512];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, got);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  TChildLoad result;
  result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.PeakKiB = usage.ru_maxrss;
  result.Loaded = outcome == "ok";
  if (!result.Loaded) result.Message = outcome.rfind("error:", 0) == 0 ? outcome.substr(6) : outcome;
  return result;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;  // the sanitizer's shadow memory swamps the figure
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

}  // namespace

// Each file is named after its fault. Expected is a part of the message that must appear.
TEST(HostileFiles, TinyFilesDeclaringHugePicturesAreRefusedCheaply) {
  struct TCase {
    const char* Name;
    const char* Expected;
  } cases[] = {
      {"baseline-19000x19000-333-bytes.jpg",
       "JPEG file declares 19000 x 19000 pixels, more than its 333 bytes"},
      {"progressive-19000x19000-520-bytes.jpg",
       "JPEG file declares 19000 x 19000 pixels, more than its 520 bytes"},
      {"arithmetic-19000x19000-211-bytes.jpg",
       "JPEG file declares 19000 x 19000 pixels, more than its 211 bytes"},
      {"deflate-19000x19000-83-bytes.png",
       "PNG file declares 19000 x 19000 pixels, more than its 83 bytes"},
      {"uncompressed-19000x19000-186-bytes.tif",
       "TIFF file declares 19000 x 19000 pixels, more than its 186 bytes"},
      {"packbits-19000x19000-186-bytes.tif",
       "TIFF file declares 19000 x 19000 pixels, more than its 186 bytes"},
      {"lzw-19000x19000-154-bytes.tif",
       "TIFF file declares 19000 x 19000 pixels, more than its 154 bytes"},
      {"deflate-19000x19000-148-bytes.tif",
       "TIFF file declares 19000 x 19000 pixels, more than its 148 bytes"},
      {"g4-19000x19000-186-bytes.tif",
       "TIFF file declares 19000 x 19000 pixels, more than its 186 bytes"},
      {"lzw-19000x19000-41-bytes.gif",
       "GIF file declares 19000 x 19000 pixels, more than its 41 bytes"},
      {"j2k-19000x19000-129-bytes.j2k",
       "JPEG 2000 file declares 19000 x 19000 pixels, more than its 129 bytes"},
      {"jp2-19000x19000-214-bytes.jp2",
       "JPEG 2000 file declares 19000 x 19000 pixels, more than its 214 bytes"},
      {"huge-text-chunk.png", "truncated"},
      // Run-length codes that skip pixels (end of bitmap, delta) buy no pixels.
      {"rle8-19000x19000-ends-at-once.bmp",
       "BMP file declares 19000 x 19000 pixels, more than its 1080 bytes can hold"},
      {"rle4-19000x19000-skips-with-deltas.bmp",
       "BMP file declares 19000 x 19000 pixels, more than its 200 bytes can hold"},
      {"rgb24-19000x19000-without-rows.bmp",
       "BMP file declares 19000 x 19000 pixels, more than its 70 bytes can hold"},
      {"rle8-entry-19000x19000-ends-at-once.ico",
       "ICO file declares 19000 x 19000 pixels, more than its 1088 bytes can hold"},
      {"rle4-entry-19000x19000-ends-at-once.cur",
       "CUR file declares 19000 x 19000 pixels, more than its 128 bytes can hold"},
      // The longest runs each format has, and still far too few bytes.
      {"rle-19000x19000-runs-of-63.pcx",
       "PCX file declares 19000 x 19000 pixels, more than its 256 bytes can hold"},
      {"page-19000x19000-runs-of-63.dcx",
       "DCX file declares 19000 x 19000 pixels, more than its 268 bytes can hold"},
      {"rle-19000x19000-runs-of-128.tga",
       "TGA file declares 19000 x 19000 pixels, more than its 146 bytes can hold"},
      {"raw-19000x19000-without-rows.tga",
       "TGA file declares 19000 x 19000 pixels, more than its 48 bytes can hold"},
      {"p6-19000x19000-without-rows.ppm",
       "PNM file declares 19000 x 19000 pixels, more than its 49 bytes can hold"},
      {"p2-19000x19000-few-samples.pgm",
       "PNM file declares 19000 x 19000 pixels, more than its 79 bytes can hold"},
      {"19000x19000-without-rows.wbmp",
       "WBMP file declares 19000 x 19000 pixels, more than its 38 bytes can hold"},
      {"rle-19000x19000-without-row-table.psd",
       "PSD file declares 19000 x 19000 pixels, more than its 100 bytes can hold"},
      {"raw-19000x19000-without-rows.psd",
       "PSD file declares 19000 x 19000 pixels, more than its 100 bytes can hold"},
      // WebP's largest sides: an honest flat picture of this size takes hundreds of kilobytes.
      {"lossy-16383x16383-58-bytes.webp",
       "WebP file declares 16383 x 16383 pixels, more than its 58 bytes can hold"},
      {"lossless-16383x16383-38-bytes.webp",
       "WebP file declares 16383 x 16383 pixels, more than its 38 bytes can hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TChildLoad load = LoadInChild(std::string(VANTORIA_TEST_DATA) + "/" + c.Name);
    EXPECT_FALSE(load.Loaded);
    EXPECT_NE(load.Message.find(c.Expected), std::string::npos) << load.Message;
    // Loose on purpose: a loaded machine must not fail it; a bomb costs seconds, not tenths.
    EXPECT_LT(load.Seconds, 2.0);
    if (kMemoryIsMeasurable) {
      EXPECT_LT(load.PeakKiB, 100 * 1024) << load.PeakKiB << " KiB";
    }
    std::printf("[ hostile  ] %-40s %7.3f s %8ld KiB\n", c.Name, load.Seconds, load.PeakKiB);
  }
}

// The other side of the bound: an independent writer's solid-colour file, as compressed as its
// format allows and four times the fixed slack in pixels, still reads.
TEST(HostileFiles, HonestSolidColourFilesBeyondTheSlackStillRead) {
  struct TCase {
    const char* Name;
    const char* Options;  // ImageMagick's, with the coder
  } cases[] = {
      {"rle8.bmp", "-type Palette -compress RLE BMP3:"},
      {"rle.pcx", "PCX:"},
      {"rle.dcx", "DCX:"},
      {"rle.tga", "-compress RLE TGA:"},
      {"packbits.psd", "-compress RLE PSD:"},
      // Lossy WebP cannot hold this colour exactly; our own flat lossy pages: RoundTripTest.
      {"lossless.webp", "-define webp:lossless=true WEBP:"},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(c.Name);
    ::Run(std::string(kConvert) + " -size 2048x2048 xc:'#336699' " + c.Options + ShellQuote(path));
    TImage image;
    TIOParams params;
    LoadImageFile(path, image, params);
    EXPECT_EQ(2048, image.Width());
    EXPECT_EQ(2048, image.Height());
    EXPECT_EQ(0x996633u, image.PixelColor(2047, 2047));
    EXPECT_TRUE(params.Warnings.empty());
  }
}
