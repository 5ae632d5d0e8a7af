// The robust code on a 24-megapixel photo: embedding against one copy of the photo, detecting
// against decoding the photo from JPEG at quality 90, both baselines measured in the same run so
// the ratios compare across machines. Targets: embedding at most 2 copies, detecting at most one
// decode.
//   build/bench/robust_bench [--benchmark_min_time=2]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/TimesReporter.h"
#include "engine/RobustMark.h"
#include "imagelib/ImageFile.h"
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Decoded(true);  // made before the clock runs
  TRobustRatios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
