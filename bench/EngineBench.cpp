// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The stamping run of the preview on a 24-megapixel photo, each case including the restore
// copy, as it runs on every keystroke. Figures are printed as ratios against one plain copy of
// the image measured in the same run, so they compare across machines.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/TimesReporter.h"
#include "engine/HiddenText.h"
#include "engine/Marking.h"
#include "engine/Watermark.h"

namespace {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;

TImage MakeGradient(int width, int height, bool withAlpha) {
  TImage image(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<uint8_t>(x * 255 / width);
      row[3 * x + 1] = static_cast<uint8_t>(y * 255 / height);
      row[3 * x + 2] = static_cast<uint8_t>((x ^ y) & 0xFF);
    }
  }
  if (withAlpha) {
    image.AddAlpha(255);
    // A mark on a transparent border, as logos saved as PNG usually are.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (x < width / 8 || x >= width - width / 8) image.AlphaRow(y)[x] = 0;
  }
  return image;
}

const TImage& Opened() {
  static const TImage image = MakeGradient(kPhotoWidth, kPhotoHeight, false);
  return image;
}

const TImage& LogoImage(bool withAlpha) {
  static const TImage plain = MakeGradient(500, 260, false);
  static const TImage alpha = MakeGradient(500, 260, true);
  return withAlpha ? alpha : plain;
}

TMarkJob Job(TMarkSwitches switches, bool logoAlpha) {
  TMarkJob job;
  job.Switches = switches;
  job.Logo = {&LogoImage(logoAlpha), kPosFitted, 150, 20, 20, true};
  job.Text = {"© Vantoria Fotografie 2024", {"Arial Black", 36, 0xFFFFFF, {}}, 1, 110, 20, 20};
  job.HiddenText = "Alle Rechte vorbehalten";
  job.Exif = {"© Vantoria", false, "Kommentar"};
  return job;
}

// One preview run: restore into the kept image, then stamp.
void Run(benchmark::State& state, const TMarkJob& job) {
  const TIOParams openedParams;
  TImage image;
  TIOParams params;
  RestoreImage(Opened(), openedParams, image, params);
  for (auto _ : state) {
    RestoreImage(Opened(), openedParams, image, params);
    benchmark::DoNotOptimize(StampMarks(image, params, job));
    benchmark::ClobberMemory();
  }
}

void BM_Copy(benchmark::State& state) { Run(state, Job({false, false, false, false}, false)); }
void BM_Text(benchmark::State& state) { Run(state, Job({true, false, false, false}, false)); }
void BM_LogoGrid(benchmark::State& state) {
  TMarkJob job = Job({false, true, false, false}, false);
  job.Logo.Pos = 8;
  Run(state, job);
}
void BM_LogoFitted(benchmark::State& state) { Run(state, Job({false, true, false, false}, false)); }
void BM_LogoFittedAlpha(benchmark::State& state) {
  Run(state, Job({false, true, false, false}, true));
}
// The text mark sized to the photo (4 % of the shorter side: 160 pixels high), then each of
// its effects on that size. Outlined, shadowed or turned it should take at most twice as long
// as BM_TextSized, tiled over the photo at most four times; BM_TextTiledAll has it all.
TMarkJob SizedText(void (*style)(TTextMark&)) {
  TMarkJob job = Job({true, false, false, false}, false);
  job.Text.RelSize = 40;
  style(job.Text);
  return job;
}
void BM_TextSized(benchmark::State& state) { Run(state, SizedText([](TTextMark&) {})); }
void BM_TextOutline(benchmark::State& state) {
  Run(state, SizedText([](TTextMark& m) { m.Outline = 2; }));
}
void BM_TextShadow(benchmark::State& state) {
  Run(state, SizedText([](TTextMark& m) { m.Shadow = true; }));
}
void BM_TextTurned(benchmark::State& state) {
  Run(state, SizedText([](TTextMark& m) { m.Angle = 30; }));
}
void BM_TextTiled(benchmark::State& state) {
  Run(state, SizedText([](TTextMark& m) { m.Tile = true; }));
}
void BM_TextTiledAll(benchmark::State& state) {
  Run(state, SizedText([](TTextMark& m) {
    m.Tile = true;
    m.Angle = 30;
    m.Outline = 2;
    m.Shadow = true;
  }));
}
void BM_Hidden(benchmark::State& state) { Run(state, Job({false, false, true, false}, false)); }
void BM_AllFour(benchmark::State& state) { Run(state, Job({true, true, true, true}, false)); }

BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextOutline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextShadow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextTurned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextTiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextTiledAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogoGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogoFitted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogoFittedAlpha)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hidden)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllFour)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TFontSession fonts;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter("BM_Copy", "one restore copy of a " + std::to_string(kPhotoWidth) + " x " + std::to_string(kPhotoHeight) + " photo");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
