// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window with a 24-megapixel photo, as a photographer uses it: a keystroke in the
// watermark text until the view is repainted at 1:1, and the open command until the fitted view
// is painted. Printed as ratios against what they cannot beat, timed in the same iterations:
// one plain copy of the image's bytes, and decoding the same file.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/ImageView.h"
#include "app/MainForm.h"
#include "bench/TimesReporter.h"
#include "imagelib/ImageFile.h"

namespace {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;

// A photo-like picture: smooth gradients with some texture, so the JPEG is of a usual size.
TImage MakePhoto() {
  TImage photo(kPhotoWidth, kPhotoHeight);
  for (int y = 0; y < kPhotoHeight; ++y) {
    uint8_t* row = photo.Row(y);
    for (int x = 0; x < kPhotoWidth; ++x) {
      const int texture = ((x * 7 + y * 13) ^ (x * y)) & 15;
      row[3 * x] = static_cast<uint8_t>(x * 200 / kPhotoWidth + texture);
      row[3 * x + 1] = static_cast<uint8_t>(y * 200 / kPhotoHeight + texture);
      row[3 * x + 2] = static_cast<uint8_t>((x + y) * 100 / (kPhotoWidth + kPhotoHeight) + texture);
    }
  }
  return photo;
}

struct TFixture {
  TFixture() {
    Folder = std::filesystem::temp_directory_path() / ("vantoria-main-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(Folder);
    PhotoPath = (Folder / "photo.jpg").string();
    Photo = MakePhoto();
    TIOParams params;
    params.JpegQuality = 90;
    SaveImageFile(PhotoPath, Photo, params);
    Form = std::make_unique<TMainForm>(Folder.string() + "/");
    Form->resize(1400, 900);
    Form->show();
    Form->OpenImage(PhotoPath);
    QApplication::processEvents();
  }
  ~TFixture() {
    Form.reset();
    std::filesystem::remove_all(Folder);
  }
  void Paint() { Form->View()->viewport()->repaint(); }

  std::filesystem::path Folder;
  std::string PhotoPath;
  TImage Photo;
  std::unique_ptr<TMainForm> Form;
};

// Made on first use and gone before the application object, which the window needs.
std::unique_ptr<TFixture> fixture;

TFixture& Fixture() {
  if (!fixture) fixture = std::make_unique<TFixture>();
  return *fixture;
}

// Seconds of one call.
template <class F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration times the case and its baseline one right after the other, so the two meet
// the same state of a shared machine; the ratio is taken of the medians.
struct TPaired {
  std::vector<double> Case, Baseline;
  double Ratio() const {
    if (Case.empty()) return 0;
    auto median = [](std::vector<double> v) {
      std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
      return v[v.size() / 2];
    };
    return median(Case) / median(Baseline);
  }
};

TPaired keystroke, open;

// One keystroke: the text changes, the pipeline stamps a fresh copy, the view shows the mark at
// 1:1 and paints; against one plain copy of the photo's bytes.
void BM_KeystrokeToPaint(benchmark::State& state) {
  QLineEdit* edit = Fixture().Form->findChild<QLineEdit*>(QStringLiteral("EWatermark"));
  const std::vector<uint8_t>& source = Fixture().Photo.Data();
  std::vector<uint8_t> target(source.size(), 1);
  int i = 0;
  for (auto _ : state) {
    keystroke.Baseline.push_back(Seconds([&] {
      std::memcpy(target.data(), source.data(), source.size());
      benchmark::DoNotOptimize(target.data());
    }));
    keystroke.Case.push_back(Seconds([&] {
      edit->setText(++i % 2 ? QStringLiteral("Vantoria 1") : QStringLiteral("Vantoria 2"));
      Fixture().Paint();
    }));
  }
}

// The open command without its dialog (load, read the hidden text, stamp, fit, paint) against
// decoding the same file.
void BM_OpenToFittedPaint(benchmark::State& state) {
  for (auto _ : state) {
    open.Baseline.push_back(Seconds([] {
      TImage image;
      TIOParams params;
      LoadImageFile(Fixture().PhotoPath, image, params);
      benchmark::DoNotOptimize(image.Data().data());
    }));
    open.Case.push_back(Seconds([] {
      Fixture().Form->OpenImage(Fixture().PhotoPath);
      Fixture().Paint();
    }));
  }
}

BENCHMARK(BM_KeystrokeToPaint)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OpenToFittedPaint)->Unit(benchmark::kMillisecond)->MinTime(4);

class TMainReporter : public TTimesReporter {
public:
  void Finalize() override {
    TTimesReporter::Finalize();
    std::printf("\nEach against its baseline timed in the same iterations (medians):\n");
    std::printf("  keystroke to repainted view at 1:1: %.2f x one copy of the photo (target at most 3)\n",
                keystroke.Ratio());
    std::printf("  open to fitted view on screen: %.2f x decoding the file (target at most 1.3)\n",
                open.Ratio());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TMainReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fixture.reset();
  benchmark::Shutdown();
  return 0;
}
