// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's pipeline: every change of a setting stamps a fresh copy of the opened image
// and shows the mark at its real size.

#include <QCoreApplication>
#include <QTabWidget>

#include "app/Application.h"
#include "app/ImageView.h"
#include "app/MainForm.h"

#include "engine/HiddenText.h"
#include "engine/Marking.h"

namespace {

QPoint CornerOf(const std::optional<TRect>& rect) {
  return rect ? QPoint(rect->Left, rect->Top) : kNoCorner;
}

}  // namespace

void TMainForm::ViewChanged(const std::vector<TRect>& rects) { Image->ImageChanged(rects); }

void TMainForm::RestoreOpenedImage() {
  if (!OpenedImage) return;
  RestoreImage(OpenedImage->Pixels, OpenedImage->Params, ViewImage, ViewParams);
}

void TMainForm::ApplyWatermarks() {
  if (PipelineHeld) return;
  if (!Gate.MayRun()) return;
  if (OpenedImage) {
    const TRunGate::THold hold = Gate.Hold();
    ++Runs;
    try {
      StampView();
    } catch (const std::exception& error) {
      // The run ends here; the view shows what the image holds now (the opened photo, with
      // the marks stamped before the failure), and the next change starts afresh.
      Stamped.clear();
      Image->SetImage(&ViewImage);
      ViewBound = true;
      ShowUnexpectedError(&error);
      return;
    }
    AcViewWaterExecute();
  }
  AcViewWaterUpdate();
}

void TMainForm::StampView() {
  // Only the same photo, stamped anew, is a change of the picture on show; a new photo (opened
  // since the last run, unbinding the view) is a new image whatever its size.
  const bool sameSize = ViewBound && ViewImage.Width() == OpenedImage->Pixels.Width() &&
                        ViewImage.Height() == OpenedImage->Pixels.Height();
  ViewBound = false;
  RestoreOpenedImage();
  emit RunStamping();
  const TMarkSwitches switches = Switches();
  // The texts' placeholders name facts of the photo on show.
  const TWatermarkSettings settings = SettingsForPhoto(WatermarkSettings, OpenedImage->Facts);
  const TMarkJob job = MarkJobFromSettings(settings, switches, &LogoImage, FontStyle);
  const TMarkRects rects = StampMarks(ViewImage, ViewParams, job);
  // A kind that is switched off keeps its last corner; one switched on but not placed (a logo
  // larger than the photo, a text off the grid) has none.
  if (switches.Logo && !WatermarkSettings.LogoFile.empty()) LogoCornerAt = CornerOf(rects.Logo);
  if (switches.Text && !WatermarkSettings.WaterText.empty()) TextCornerAt = CornerOf(rects.Text);

  // Only what this run or the last one touched is drawn again.
  std::vector<TRect> changed = Stamped;
  Stamped.clear();
  if (rects.Logo) Stamped.push_back(*rects.Logo);
  if (rects.Text) Stamped.push_back(*rects.Text);
  if (switches.Hidden) Stamped.push_back(HiddenTextRows(ViewImage, settings.HiddenText));
  changed.insert(changed.end(), Stamped.begin(), Stamped.end());
  if (sameSize)
    Image->ImageChanged(changed);
  else
    Image->SetImage(&ViewImage);
  ViewBound = true;
}

void TMainForm::AcViewWaterExecute() {
  const int page = Pages->currentIndex();
  const bool textPage = page == 0, logoPage = page == 1;
  if (textPage || LogoCornerAt.x() == -1) {
    if (TextCornerAt.x() == -1 || TextCornerAt.y() == -1) return;
    Image->SetZoom(100);
    Image->SetViewXY(TextCornerAt.x(), TextCornerAt.y());
  } else if (logoPage && WatermarkSettings.LogoPos == kPosFitted) {
    Image->Fit();
  } else {
    if (LogoCornerAt.y() == -1) return;
    Image->SetZoom(100);
    Image->SetViewXY(LogoCornerAt.x(), LogoCornerAt.y());
  }
}

void TMainForm::AcViewWaterUpdate() {
  Action("AcViewWater")->setEnabled(TextCornerAt.x() != -1 || LogoCornerAt.x() != -1);
}
