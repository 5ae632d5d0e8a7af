// In-process timings of the JPEG codec on a 24-megapixel picture, with and without the file
// layer's metadata pass, to tell the codec's cost from everything around it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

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

void BM_JpegCodecRead(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = PhotoJpeg();
  for (auto _ : state) {
    TByteSource source(bytes);
    TImage image;
    TIOParams params;
    kJpegCodec.Read(source, image, params);
    benchmark::DoNotOptimize(image.Data().data());
  }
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

BENCHMARK(BM_JpegCodecRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegCodecWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncodeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegThumbnail)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
