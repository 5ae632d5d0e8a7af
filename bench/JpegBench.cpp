// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// In-process timings of the JPEG codec on a 24-megapixel picture, with and without the file
// layer's metadata pass, to tell the codec's cost from everything around it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>

#include "imagelib/ByteStream.h"
#include "imagelib/ImageFile.h"
#include "imagelib/Metadata.h"
#include "imagelib/Thumbnail.h"
#include "imagelib/codecs/Codecs.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Smooth colour gradients with noise on top: about as hard to compress as a photograph.
const TImage& Photo() {
  static const TImage image = [] {
    TImage img(kWidth, kHeight);
    uint32_t state = 12345;
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = img.Row(y);
      for (int x = 0; x < kWidth; ++x) {
        state = state * 1664525u + 1013904223u;
        const int noise = static_cast<int>(state >> 28) - 8;
        row[3 * x] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + noise, 0, 255));
        row[3 * x + 1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
        row[3 * x + 2] = static_cast<uint8_t>(std::clamp((x + y) * 255 / (kWidth + kHeight) + noise, 0, 255));
      }
    }
    return img;
  }();
  return image;
}

const std::vector<uint8_t>& PhotoJpeg() {
  static const std::vector<uint8_t> bytes = [] {
    TIOParams params;
    params.JpegQuality = 92;
    return EncodeImage(TFileTypeId::Jpeg, Photo(), params);
  }();
  return bytes;
}

// Reads the JPEG bytes with the codec alone, once per iteration.
void ReadEachIteration(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    TByteSource source(bytes);
    TImage image;
    TIOParams params;
    kJpegCodec.Read(source, image, params);
    benchmark::DoNotOptimize(image.Data().data());
  }
}

void BM_JpegCodecRead(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = PhotoJpeg();
  ReadEachIteration(state, bytes);
}

void BM_JpegCodecWrite(benchmark::State& state) {
  TIOParams params;
  params.JpegQuality = 90;
  for (auto _ : state) {
    TByteSink sink;
    kJpegCodec.Write(Photo(), params, sink);
    benchmark::DoNotOptimize(sink.Bytes().data());
  }
}

void BM_JpegDecodeImage(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = PhotoJpeg();
  for (auto _ : state) {
    TImage image;
    TIOParams params;
    DecodeImage(bytes, "jpg", image, params);
    benchmark::DoNotOptimize(image.Data().data());
  }
}

void BM_JpegEncodeImage(benchmark::State& state) {
  TIOParams params;
  params.JpegQuality = 90;
  for (auto _ : state) benchmark::DoNotOptimize(EncodeImage(TFileTypeId::Jpeg, Photo(), params));
}

// What saving a photo whose source had an EXIF thumbnail adds: reducing and encoding a new one.
void BM_JpegThumbnail(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(JpegThumbnail(Photo()));
}

// The photo as a CMYK JPEG (Adobe, inverted, as Photoshop writes it), with the given profile
// embedded or none, written by libjpeg directly: our writer writes RGB only.
std::vector<uint8_t> CmykJpeg(const std::vector<uint8_t>& profile) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = kWidth;
  info.image_height = kHeight;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 92, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (!profile.empty()) jpeg_write_icc_profile(&info, profile.data(), static_cast<unsigned>(profile.size()));
  std::vector<uint8_t> row(size_t{kWidth} * 4);
  while (info.next_scanline < info.image_height) {
    const uint8_t* bgr = Photo().Row(static_cast<int>(info.next_scanline));
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t k = static_cast<uint8_t>(std::max({bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2]}));
      for (int c = 0; c < 3; ++c) row[4 * size_t(x) + c] = static_cast<uint8_t>(255 - (k - bgr[3 * x + 2 - c]));
      row[4 * size_t(x) + 3] = k;
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

// Ghostscript's print profile (Debian libgs-common); without it the benchmark is skipped.
std::vector<uint8_t> CmykProfile() {
  std::ifstream in("/usr/share/color/icc/ghostscript/default_cmyk.icc", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A 24-megapixel CMYK JPEG with its profile (argument 1) or without (0): the cost of sending
// every pixel through Little CMS.
void BM_JpegCmykRead(benchmark::State& state) {
  static const std::vector<uint8_t> profile = CmykProfile();
  if (profile.empty()) {
    state.SkipWithError("no CMYK profile installed");
    return;
  }
  static const std::vector<uint8_t> plain = CmykJpeg({});
  static const std::vector<uint8_t> tagged = CmykJpeg(profile);
  const std::vector<uint8_t>& bytes = state.range(0) ? tagged : plain;
  ReadEachIteration(state, bytes);
}

BENCHMARK(BM_JpegCodecRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegCodecWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncodeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegCmykRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
