// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What start-up and the profile commands spend on settings and translation: loading the
// language file with every key of the program, translating a form of 150 controls, reading and
// writing a full profile. Each is followed by the ratio to a baseline measured in the same run
// (reading or writing the same bytes, setting the same texts without a lookup).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/TimesReporter.h"
#include "common/FileUtil.h"
#include "i18n/FormTranslator.h"
#include "i18n/VntBabylon.h"
#include "settings/Profile.h"

namespace {

// Runs nine Google Benchmark cases in pairs: loading the language file, translating a 150-control
// form, reading a profile and saving one, each beside a baseline that moves the same bytes or sets
// the same texts without that work. The language file is found from this source file's own
// location, two directories up under resources. Profile cases write a temporary file and remove it
// when they end. main collects wall time per iteration by name through TTimesReporter, prints each
// case as a ratio to its baseline, then prints the three start-up cases as a share of 10 ms.
const std::string kEnglish =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "resources" / "english.lng").string();

std::string TempFile(const char* name) {
  // The process id keeps runs started at the same time from sharing a file; the two read cases
  // share one name, but each writes it fresh and removes it.
  return (std::filesystem::temp_directory_path() / ("vantoria-bench-" + std::to_string(::getpid()) + name)).string();
}

// 150 controls named like the program's, so most find a translation: labels, buttons, check
// boxes and combo boxes of nine entries.
struct TBigForm {
  QWidget Form;
  std::vector<QWidget*> Controls;
  TBigForm() {
    Form.setObjectName("MainForm");
    Form.setWindowTitle("Vantoria");
    const char* names[] = {"Label1", "BtnFont", "ChkTransparent", "PosBox", "LHint"};
    // i % 5 picks the kind, so the 150 controls are 30 labels, 30 buttons, 30 check boxes, 30
    // combo boxes and 30 empty labels.
    for (int i = 0; i < 150; ++i) {
      QWidget* w = nullptr;
      switch (i % 5) {
        case 0: w = new QLabel("Intensität:", &Form); break;
        case 1: w = new QPushButton("Schriftart...", &Form); break;
        case 2: w = new QCheckBox("Weiße Flächen transparent", &Form); break;
        case 3: {
          auto* combo = new QComboBox(&Form);
          for (int k = 0; k < 9; ++k) combo->addItem(QString("Position %1").arg(k));
          w = combo;
          break;
        }
        // An empty label still carries a name and a tooltip for the translator to look up.
        default: w = new QLabel("", &Form); break;
      }
      // The first five controls keep the bare names and later ones get their index, so i = 3 gives
      // "PosBox" and i = 7 gives "ChkTransparent7".
      w->setObjectName(QString(names[i % 5]) + (i < 5 ? QString() : QString::number(i)));
      Controls.push_back(w);
    }
  }
};

void BM_ReadLanguageBytes(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadWholeFile(kEnglish));
}

void BM_LoadLanguageFile(benchmark::State& state) {
  for (auto _ : state) {
    TBabylon babylon(kEnglish);
    benchmark::DoNotOptimize(babylon.Entries().data());
  }
}

// Writes back each text the form already has. QPushButton and QCheckBox both take the
// QAbstractButton branch, and every control has its tooltip set, so the work matches a translation
// with no lookup.
void BM_SetFormTexts(benchmark::State& state) {
  TBigForm form;
  for (auto _ : state) {
    form.Form.setWindowTitle("Vantoria");
    for (QWidget* w : form.Controls) {
      w->setToolTip(w->toolTip());
      if (auto* label = qobject_cast<QLabel*>(w)) label->setText(label->text());
      if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(button->text());
      if (auto* combo = qobject_cast<QComboBox*>(w))
        for (int k = 0; k < combo->count(); ++k) combo->setItemText(k, combo->itemText(k));
    }
  }
}

void BM_TranslateForm150(benchmark::State& state) {
  // Loaded once, outside the loop, so only the translation of the form is timed.
  const TBabylon babylon(kEnglish);
  TBigForm form;
  for (auto _ : state) TranslateForm(babylon, form.Form);
}

void BM_ReadProfileBytes(benchmark::State& state) {
  const std::string path = TempFile("-read.prw");
  TWatermarkSettings settings;
  // Saves a profile from default settings first, so every read has a complete file to load.
  SaveProfile(path, settings, TMarkSwitches{}, BatchOptionsOf(settings));
  for (auto _ : state) benchmark::DoNotOptimize(ReadWholeFile(path));
  std::filesystem::remove(path);
}

void BM_ReadProfile(benchmark::State& state) {
  const std::string path = TempFile("-read.prw");
  TWatermarkSettings settings;
  SaveProfile(path, settings, TMarkSwitches{}, BatchOptionsOf(settings));
  for (auto _ : state) {
    TWatermarkSettings read;
    TMarkSwitches switches;
    LoadProfile(path, read, "/pictures/", switches);
    benchmark::DoNotOptimize(read.WaterText.data());
  }
  std::filesystem::remove(path);
}

void BM_AtomicWriteProfileBytes(benchmark::State& state) {
  const std::string path = TempFile("-write.prw");
  TWatermarkSettings settings;
  SaveProfile(path, settings, TMarkSwitches{}, BatchOptionsOf(settings));
  // The baseline writes exactly the bytes SaveProfile produced, so the ratio shows what building
  // the profile costs on top of the atomic write.
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  for (auto _ : state) AtomicWriteFile(path, bytes);
  std::filesystem::remove(path);
}

// Every save changes one value, so each one rewrites the file.
void BM_SaveProfile(benchmark::State& state) {
  const std::string path = TempFile("-write.prw");
  TWatermarkSettings settings;
  int32_t size = 10;
  for (auto _ : state) {
    // The counter starts at 10, so the first save writes 11, the next 12, and the content always
    // differs from the file on disk.
    settings.FontSize = ++size;
    SaveProfile(path, settings, TMarkSwitches{}, BatchOptionsOf(settings));
  }
  std::filesystem::remove(path);
}

void BM_SaveProfileUnchanged(benchmark::State& state) {
  const std::string path = TempFile("-same.prw");
  TWatermarkSettings settings;
  SaveProfile(path, settings, TMarkSwitches{}, BatchOptionsOf(settings));
  // The content equals what is already on disk; main divides this case by the cost of reading
  // those bytes.
  for (auto _ : state) SaveProfile(path, settings, TMarkSwitches{}, BatchOptionsOf(settings));
  std::filesystem::remove(path);
}

BENCHMARK(BM_ReadLanguageBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadLanguageFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetFormTexts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TranslateForm150)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadProfileBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadProfile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AtomicWriteProfileBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveProfile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveProfileUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is used only when the caller has not chosen one, so the run needs no
  // display. QApplication must exist before any widget is built.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TTimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::map<std::string, double> t;  // wall-clock microseconds per iteration
  // Wall is seconds per iteration, so 0.0025 becomes 2500 microseconds.
  for (const auto& [name, time] : reporter.Times) t[name] = time.Wall * 1e6;
  const std::pair<const char*, const char*> pairs[] = {
      {"BM_LoadLanguageFile", "BM_ReadLanguageBytes"},
      {"BM_TranslateForm150", "BM_SetFormTexts"},
      {"BM_ReadProfile", "BM_ReadProfileBytes"},
      {"BM_SaveProfile", "BM_AtomicWriteProfileBytes"},
      {"BM_SaveProfileUnchanged", "BM_ReadProfileBytes"},
  };
  std::printf("\nratio to baseline (same run):\n");
  // A pair is skipped when either case did not run, for example under a benchmark filter, or when
  // its baseline measured zero.
  for (const auto& [ours, base] : pairs)
    if (t.contains(ours) && t.contains(base) && t[base] > 0)
      std::printf("  %-26s / %-28s = %6.2f\n", ours, base, t[ours] / t[base]);
  // The sum is in microseconds: 2500 µs prints as 2.500 ms, and dividing by 10000 gives a share of
  // 0.250.
  if (t.contains("BM_LoadLanguageFile") && t.contains("BM_TranslateForm150") && t.contains("BM_ReadProfile"))
    std::printf("start-up share (language + form of 150 + profile read): %.3f ms of the 10 ms aim = %.3f\n",
                (t["BM_LoadLanguageFile"] + t["BM_TranslateForm150"] + t["BM_ReadProfile"]) / 1000,
                (t["BM_LoadLanguageFile"] + t["BM_TranslateForm150"] + t["BM_ReadProfile"]) / 10000);
  return 0;
}
