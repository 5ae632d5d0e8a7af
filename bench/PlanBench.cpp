// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What planning a run and the marking record cost beside one photo's work: the whole batch work
// on a 24-megapixel JPEG (load, marks, resize to 1600 wide, hidden text, write) is the baseline;
// the plan per file (of a hundred), the record's digest (once per run) and the look for the
// record in a source (once per file, before a dialog's run) must stay below a hundredth of it.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/BatchJob.h"
#include "batch/BatchPlan.h"
#include "bench/TimesReporter.h"
#include "engine/TextRaster.h"
#include "imagelib/ImageFile.h"

namespace {

namespace fs = std::filesystem;

struct TSetup {
  fs::path Dir;
  std::string Photo;
  std::vector<std::string> Files;
  TImage Logo{400, 200};
  TBatchRun Run;

  TSetup() {
    Dir = fs::temp_directory_path() / ("vantoria-plan-bench-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    TImage image(6000, 4000);
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x) {
        uint8_t* p = image.Row(y) + 3 * x;
        p[0] = static_cast<uint8_t>(x * 255 / 6000);
        p[1] = static_cast<uint8_t>(y * 255 / 4000);
        p[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
      }
    Photo = (Dir / "photo.jpg").string();
    TIOParams params;
    params.JpegQuality = 92;
    SaveImageFile(Photo, image, params);
    for (int i = 0; i < 100; ++i) {
      Files.push_back((Dir / ("IMG_" + std::to_string(1000 + i) + ".JPG")).string());
      fs::copy_file(Photo, Files.back(), fs::copy_options::overwrite_existing);
    }
    Run.Settings.WaterText = "© Vantoria";
    Run.Settings.FontName = "DejaVu Sans";
    Run.Settings.FontSize = 36;
    Run.Settings.LogoFile = "logo.png";
    Run.Settings.HiddenText = "benchmark";
    Run.Settings.ResizeApply = true;
    Run.Settings.ResizeWidth = 1600;
    Run.Logo = &Logo;
    Run.Values = RunValuesFromSettings(Run.Settings);
    Run.Output = {TNameMode::ToDir, (Dir / "out/").string(), true, 0};
    fs::create_directories(Dir / "out");
    SetMarkingRecord(Run);
  }
  ~TSetup() { fs::remove_all(Dir); }
};

TSetup& Setup() {
  static TSetup setup;
  return setup;
}

void BM_OnePhotosWork(benchmark::State& state) {
  const TPixelBufferReuse reuse;
  for (auto _ : state) benchmark::DoNotOptimize(ProcessBatchFile(Setup().Photo, Setup().Run, nullptr));
}
BENCHMARK(BM_OnePhotosWork)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A hundred files planned at once: per file, a hundredth of this.
void BM_PlanOf100Files(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(PlanBatch(Setup().Files, Setup().Run.Output, TCollisionPolicy::Refuse));
}
BENCHMARK(BM_PlanOf100Files)->Unit(benchmark::kMillisecond);

void BM_RecordDigestPerRun(benchmark::State& state) {
  TBatchRun run = Setup().Run;
  for (auto _ : state) {
    SetMarkingRecord(run);
    benchmark::DoNotOptimize(run.Record.SettingsDigest.data());
  }
}
BENCHMARK(BM_RecordDigestPerRun)->Unit(benchmark::kMillisecond);

void BM_RecordLookPerFile(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SourceCarriesRecord(Setup().Photo, Setup().Run));
}
BENCHMARK(BM_RecordLookPerFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TFontSession fonts;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Setup();
  TRatioReporter reporter("BM_OnePhotosWork", "one 24-megapixel photo's batch work");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
