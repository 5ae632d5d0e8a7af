// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The batch's resize of a 24-megapixel photo to 1600 wide: the resampler alone, the
// sharpening alone, and the whole ResizeResult.

#include <benchmark/benchmark.h>

#include "batch/Resample.h"
#include "imagelib/Resample.h"

namespace {

// A synthetic 6000 x 4000 picture: red rises from left to right and green from top to bottom over
// 0 to 254, and blue is the low byte of x XOR y, which gives fine detail for the filters to work
// on.
TImage MakePhoto() {
  TImage image(6000, 4000);
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < image.Width(); ++x) {
      row[3 * x] = static_cast<uint8_t>(x * 255 / image.Width());
      row[3 * x + 1] = static_cast<uint8_t>(y * 255 / image.Height());
      row[3 * x + 2] = static_cast<uint8_t>((x ^ y) & 0xFF);
    }
  }
  return image;
}

// Built on the first call only, so making the 24-megapixel picture stays out of every timed loop.
const TImage& Photo() {
  static const TImage photo = MakePhoto();
  return photo;
}

void BM_Resample24MpTo1600(benchmark::State& state) {
  // 1066 keeps the 3:2 shape: 4000 x 1600 / 6000 is 1066.67, cut to whole pixels.
  for (auto _ : state) benchmark::DoNotOptimize(ResampleLanczos3(Photo(), 1600, 1066));
}
BENCHMARK(BM_Resample24MpTo1600)->Unit(benchmark::kMillisecond);

void BM_Sharpen1600(benchmark::State& state) {
  const TImage small = ResampleLanczos3(Photo(), 1600, 1066);
  for (auto _ : state) {
    // Each round sharpens a fresh copy of the resampled picture, never one already sharpened; that
    // 1600 x 1066 copy is part of the time.
    TImage image = small;
    SharpenImage(image);
    benchmark::DoNotOptimize(image.Data().data());
  }
}
BENCHMARK(BM_Sharpen1600)->Unit(benchmark::kMillisecond);

void BM_ResizeResult24MpTo1600(benchmark::State& state) {
  for (auto _ : state) {
    // ResizeResult works on the image it is given, so each round starts from a new copy of the
    // full photo, and the time includes that 24-megapixel copy.
    TImage image = Photo();
    ResizeResult(image, 1600, 0);
    benchmark::DoNotOptimize(image.Data().data());
  }
}
BENCHMARK(BM_ResizeResult24MpTo1600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
