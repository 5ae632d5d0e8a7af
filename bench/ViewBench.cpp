// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The image view with a 24-megapixel photo in a 1200 × 800 window: showing a new image fitted,
// redrawing a small changed rectangle at 1:1, and panning at 1:1. Figures are printed as
// ratios against one plain copy of the image's bytes measured in the same run, so they
// compare across machines.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QRegion>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/ImageView.h"
#include "bench/TimesReporter.h"
#include "imagelib/Image.h"

namespace {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kWindowWidth = 1200;
constexpr int kWindowHeight = 800;

TImage& Photo() {
  static TImage image = [] {
    TImage photo(kPhotoWidth, kPhotoHeight);
    for (int y = 0; y < kPhotoHeight; ++y) {
      uint8_t* row = photo.Row(y);
      for (int x = 0; x < kPhotoWidth; ++x) {
        row[3 * x] = static_cast<uint8_t>(x * 255 / kPhotoWidth);
        row[3 * x + 1] = static_cast<uint8_t>(y * 255 / kPhotoHeight);
        row[3 * x + 2] = static_cast<uint8_t>((x ^ y) & 0xFF);
      }
    }
    return photo;
  }();
  return image;
}

// A shown view of the window's size and the offscreen picture it paints into.
struct TWindow {
  TImageView View;
  QImage Target{kWindowWidth, kWindowHeight, QImage::Format_RGB32};
  TWindow() {
    View.resize(kWindowWidth, kWindowHeight);
    View.show();
    QCoreApplication::processEvents();
  }
  void Paint(const QRegion& region = {}) {
    View.viewport()->render(&Target, QPoint(), region);
  }
};

void BM_Copy(benchmark::State& state) {
  const std::vector<uint8_t>& source = Photo().Data();
  std::vector<uint8_t> copy(source.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
}

// A new image: its reduced copies are built anew for the first paint.
void BM_SetImageFitPaint(benchmark::State& state) {
  TWindow window;
  for (auto _ : state) {
    window.View.SetImage(&Photo());
    window.View.Fit();
    window.Paint();
    benchmark::ClobberMemory();
  }
}

// A mark of 400 × 120 pixels stamped at 1:1 in view, with the reduced copies already built
// by an earlier fitted paint; only the changed part of the viewport is painted again.
void BM_SmallChangePaint(benchmark::State& state) {
  TWindow window;
  window.View.SetImage(&Photo());
  window.View.Fit();
  window.Paint();
  window.View.SetZoom(100);
  window.View.SetViewXY(2000, 1500);
  QCoreApplication::processEvents();
  window.Paint();
  const TRect mark{2100, 1600, 2500, 1720};
  const std::array rects{mark};
  const QRegion changed =
      window.View.MapToView(QRectF(mark.Left, mark.Top, mark.Right - mark.Left, mark.Bottom - mark.Top))
          .toAlignedRect();
  uint8_t shade = 0;
  for (auto _ : state) {
    ++shade;
    for (int y = mark.Top; y < mark.Bottom; ++y)
      std::memset(Photo().Row(y) + 3 * mark.Left, shade, 3 * (mark.Right - mark.Left));
    window.View.ImageChanged(rects);
    window.Paint(changed);
    benchmark::ClobberMemory();
  }
}

// Scrolling at 1:1 repaints the whole viewport from the image's own rows.
void BM_PanPaint(benchmark::State& state) {
  TWindow window;
  window.View.SetImage(&Photo());
  window.View.SetZoom(100);
  QCoreApplication::processEvents();
  int step = 0;
  for (auto _ : state) {
    step = (step + 1) % 16;
    window.View.SetViewXY(step * 250, step * 180);
    window.Paint();
    benchmark::ClobberMemory();
  }
}

// Qt's raster engine hands large conversions to its thread pool: CPU time is the process's.
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SetImageFitPaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SmallChangePaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PanPaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter("BM_Copy/process_time", "one plain copy of a " + std::to_string(kPhotoWidth) + " x " + std::to_string(kPhotoHeight) + " photo's bytes");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
