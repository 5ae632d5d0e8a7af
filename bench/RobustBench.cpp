// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The robust code on a 24-megapixel photo: embedding against one copy of the photo, detecting
// against decoding the photo from JPEG at quality 90, both baselines measured in the same run so
// the ratios compare across machines. Targets: embedding at most 2 copies, detecting at most one
// decode.
//   build/bench/robust_bench [--benchmark_min_time=2]
// With --limits it prints instead how far the code survives: for photos of 2 and 6 megapixels
// of every scene, which of them still give their code after JPEG at falling qualities, resizing
// to falling sizes, both, and crops, with the lowest confidence of a found code and the highest
// of the same photos unmarked (a few minutes).
//   build/bench/robust_bench --limits

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/TimesReporter.h"
#include "engine/RobustMark.h"
#include "imagelib/ImageFile.h"
#include "imagelib/Resample.h"
#include "tests/support/PhotoScene.h"

namespace {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
const std::string kCode = "VANT-24.";

const TImage& Photo() {
  static const TImage photo = MakePhotoScene(kPhotoWidth, kPhotoHeight, TScene::Landscape, 24);
  return photo;
}

const TImage& MarkedPhoto() {
  static const TImage marked = [] {
    TImage image = Photo();
    EmbedRobustCode(image, kCode, kDefaultRobustStrength);
    return image;
  }();
  return marked;
}

// The marked photo as a camera or a sharing site would hand it over.
const std::vector<uint8_t>& MarkedJpeg() {
  static const std::vector<uint8_t> bytes = [] {
    TIOParams params;
    params.JpegQuality = 90;
    return EncodeImage(TFileTypeId::Jpeg, MarkedPhoto(), params);
  }();
  return bytes;
}

const TImage& Decoded(bool marked) {
  static const TImage markedImage = [] {
    TImage image;
    TIOParams params;
    DecodeImage(MarkedJpeg(), "jpg", image, params);
    return image;
  }();
  return marked ? markedImage : Photo();
}

// Into a kept image, as the preview restores the opened photo before each stamping.
void BM_Copy(benchmark::State& state) {
  TImage image = Photo();
  for (auto _ : state) {
    image.AssignPixels(Photo());
    benchmark::ClobberMemory();
  }
}

// Into a new image each time, as a batch gets its photo: the memory is fresh.
void BM_CopyFresh(benchmark::State& state) {
  for (auto _ : state) {
    TImage image = Photo();
    benchmark::DoNotOptimize(image.Data().data());
  }
}

// Marking again an image already marked costs the same, so no copy is needed between runs.
void BM_Embed(benchmark::State& state) {
  TImage image = Photo();
  for (auto _ : state) {
    EmbedRobustCode(image, kCode, kDefaultRobustStrength);
    benchmark::ClobberMemory();
  }
}

void BM_DecodeJpeg90(benchmark::State& state) {
  TImage image;
  TIOParams params;
  for (auto _ : state) {
    DecodeImage(MarkedJpeg(), "jpg", image, params);
    benchmark::ClobberMemory();
  }
}

void BM_Detect(benchmark::State& state) {
  const TImage& image = Decoded(true);
  for (auto _ : state) {
    const TRobustDetection found = DetectRobustCode(image);
    if (found.Code != kCode) state.SkipWithError("the code was not found");
    benchmark::DoNotOptimize(found);
  }
}

// An unmarked photo is the slowest case: every period is tried before the detector gives up.
void BM_DetectUnmarked(benchmark::State& state) {
  const TImage& image = Decoded(false);
  for (auto _ : state) {
    const TRobustDetection found = DetectRobustCode(image);
    if (found.Code) state.SkipWithError("a code was found in an unmarked photo");
    benchmark::DoNotOptimize(found);
  }
}

// Wall-clock time decides; the CPU time is the whole process's, every thread counted.
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CopyFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Embed)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_DecodeJpeg90)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Detect)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_DetectUnmarked)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Each case as a multiple of its own baseline: embedding of the copy, detecting of the decode.
class TRobustRatios : public TTimesReporter {
public:
  void Finalize() override {
    TTimesReporter::Finalize();
    std::printf("\nOn a %d x %d photo, wall-clock then CPU (all threads):\n", kPhotoWidth, kPhotoHeight);
    Print("BM_Embed", "BM_Copy", "embed / one copy", 2);
    Print("BM_Embed", "BM_CopyFresh", "embed / one fresh copy", 2);
    Print("BM_Detect", "BM_DecodeJpeg90", "detect / JPEG q90 decode", 1);
    Print("BM_DetectUnmarked", "BM_DecodeJpeg90", "detect unmarked / decode", 1);
  }

private:
  const TIterationTime* Find(const std::string& name) const {
    for (const auto& [key, time] : Times)
      if (key.substr(0, key.find('/')) == name) return &time;
    return nullptr;
  }
  void Print(const std::string& name, const std::string& baseline, const char* what, double target) const {
    const TIterationTime* a = Find(name);
    const TIterationTime* b = Find(baseline);
    if (!a || !b || b->Wall <= 0 || b->Cpu <= 0) return;
    std::printf("  %-26s %6.2f  %6.2f   (target <= %.0f)\n", what, a->Wall / b->Wall, a->Cpu / b->Cpu, target);
  }
};

// --- how far the code survives ---------------------------------------------------------------

TImage JpegAt(const TImage& image, int quality) {
  TIOParams params;
  params.JpegQuality = quality;
  TImage decoded;
  TIOParams decodedParams;
  DecodeImage(EncodeImage(TFileTypeId::Jpeg, image, params), "jpg", decoded, decodedParams);
  return decoded;
}

TImage Scaled(const TImage& image, double factor) {
  return ResampleLanczos3(image, std::max(1, static_cast<int>(std::lround(image.Width() * factor))),
                          std::max(1, static_cast<int>(std::lround(image.Height() * factor))));
}

// The fractions cut from the left and the top.
TImage Cropped(const TImage& image, double left, double top) {
  const TRect rect{static_cast<int32_t>(std::lround(image.Width() * left)),
                   static_cast<int32_t>(std::lround(image.Height() * top)), image.Width(), image.Height()};
  TImage out(rect.Right - rect.Left, rect.Bottom - rect.Top);
  out.CopyRect(image, rect, 0, 0);
  return out;
}

struct TAttack {
  std::string Name;
  std::function<TImage(const TImage&)> Apply;
};

std::vector<TAttack> LimitAttacks() {
  std::vector<TAttack> attacks = {
      {"untouched", [](const TImage& i) { return i; }},
      {"crop 5 %, half, q75", [](const TImage& i) { return JpegAt(Scaled(Cropped(i, 0.05, 0.05), 0.5), 75); }},
      {"0.35, q60", [](const TImage& i) { return JpegAt(Scaled(i, 0.35), 60); }},
  };
  for (int q : {50, 30, 20, 15, 10}) attacks.push_back({"q" + std::to_string(q), [q](const TImage& i) { return JpegAt(i, q); }});
  for (double f : {0.25, 0.2, 0.15, 0.12, 0.1})
    attacks.push_back({"scale " + std::to_string(f).substr(0, 4), [f](const TImage& i) { return Scaled(i, f); }});
  for (double f : {0.25, 0.2, 0.15})
    for (int q : {75, 50})
      attacks.push_back({"scale " + std::to_string(f).substr(0, 4) + ", q" + std::to_string(q),
                         [f, q](const TImage& i) { return JpegAt(Scaled(i, f), q); }});
  for (double c : {0.2, 0.4}) attacks.push_back({"crop left " + std::to_string(c).substr(0, 3), [c](const TImage& i) { return Cropped(i, c, 0); }});
  for (double c : {0.1, 0.2, 0.3}) attacks.push_back({"crop top " + std::to_string(c).substr(0, 3), [c](const TImage& i) { return Cropped(i, 0, c); }});
  return attacks;
}

void PrintLimits() {
  const TScene scenes[] = {TScene::Landscape, TScene::Foliage, TScene::Portrait, TScene::Sky,
                           TScene::Night,     TScene::City,    TScene::Snow};
  const std::vector<TAttack> attacks = LimitAttacks();
  for (const auto& [width, height] : {std::pair{1732, 1155}, std::pair{3000, 2000}}) {
    std::printf("\n%d x %d, strength %d, %zu scenes: attack, shared size, found, lowest confidence found, "
                "highest unmarked\n", width, height, kDefaultRobustStrength, std::size(scenes));
    std::vector<int> found(attacks.size(), 0);
    std::vector<double> lowest(attacks.size(), 1e9), highest(attacks.size(), 0);
    std::vector<std::string> sizes(attacks.size());
    for (const TScene scene : scenes) {
      const TImage photo = MakePhotoScene(width, height, scene, 11);
      TImage marked = photo;
      EmbedRobustCode(marked, kCode, kDefaultRobustStrength);
      for (size_t a = 0; a < attacks.size(); ++a) {
        const TImage shared = attacks[a].Apply(marked);
        sizes[a] = std::to_string(shared.Width()) + " x " + std::to_string(shared.Height());
        const TRobustDetection detection = DetectRobustCode(shared);
        if (detection.Code == kCode) {
          ++found[a];
          lowest[a] = std::min(lowest[a], detection.Confidence);
        }
        highest[a] = std::max(highest[a], DetectRobustCode(attacks[a].Apply(photo)).Confidence);
      }
    }
    for (size_t a = 0; a < attacks.size(); ++a)
      std::printf("  %-22s %-12s %d/%zu  %6.1f  %5.1f\n", attacks[a].Name.c_str(), sizes[a].c_str(), found[a],
                  std::size(scenes), found[a] ? lowest[a] : 0.0, highest[a]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--limits") == 0) {
    PrintLimits();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Decoded(true);  // made before the clock runs
  TRobustRatios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
