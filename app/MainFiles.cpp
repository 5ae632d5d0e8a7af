// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The open, save and view commands of the main window, and its status bar.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>

#include "app/Application.h"
#include "app/ImageView.h"
#include "app/MainForm.h"
#include "app/Prompts.h"
#include "batch/OutputNaming.h"
#include "common/FileUtil.h"
#include "engine/HiddenText.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"
#include "imagelib/FileTypes.h"
#include "imagelib/ImageFile.h"

namespace {

QString Message(TMessageId id, std::initializer_list<TMessageArg> args = {}) {
  return QString::fromStdString(FormatMessage(Babylon, id, args));
}

// A photo that can only be read (a camera RAW, a phone's HEIC) is not saved over: Save asks
// for a name, offering the same one as JPEG.
bool SavedUnderNewType(const std::string& fileName) {
  const TFileType* type = FileTypeByExtension(LowerExtensionOf(fileName));
  return type && KeptOutputType(fileName) != type->Id;
}

}  // namespace

// The one image open dialog serves the photo and the logo, each with its own start folder.
TFileRequest TMainForm::OpenImageRequest(const std::string& folder) {
  TFileRequest request;
  request.Parent = this;
  request.DialogName = "OpenImageDialog";
  request.Title = "Bilddatei auswählen...";
  request.Folder = folder;
  request.Filters = ImageReadFilters();
  return request;
}

void TMainForm::AcOpenExecute() {
  const std::optional<std::string> path =
      Prompts().OpenFile(OpenImageRequest(WatermarkSettings.LastImageDir));
  if (!path) return;
  OpenImage(*path);
}

void TMainForm::OpenImage(const std::string& path) {
  WatermarkSettings.LastImageDir = FolderPartOf(path);
  QString failure;
  try {
    // Loaded apart and put in place whole: a file that fails leaves the photo on show as it was,
    // and a detection still at work on the last photo keeps its pixels.
    auto opened = std::make_shared<TOpenedImage>();
    LoadImageFile(path, opened->Pixels, opened->Params);
    opened->Facts = PhotoFactsOf(path, opened->Pixels, opened->Params);
    OpenedImage = std::move(opened);
    FileName = path;
    // A new photo, even of the same size as the last one (one camera), is new to the view.
    ViewBound = false;
    Stamped.clear();
    RememberRecent(path);
    const std::string hidden = ReadHiddenText(OpenedImage->Pixels);
    HiddenTextLabel->setText(hidden.empty() ? Message(TMessageId::NoHiddenText)
                                            : QString::fromStdString(hidden));
    ShowFileRights();
    repaint();
    CheckLogoSize();
    ApplyWatermarks();
    Image->Fit();
    SetStatus(1, QString::fromStdString(FileNameOf(FileName)));
    SetStatus(2, QStringLiteral("%1 x %2 (Q%3)")
                     .arg(OpenedImage->Pixels.Width())
                     .arg(OpenedImage->Pixels.Height())
                     .arg(OpenedImage->Params.JpegQuality));
    DetectRobustCodeBeside();
  } catch (const std::exception& e) {
    // The view keeps its picture; the reason goes to the status bar, where the user looks.
    FileName.clear();
    TextCornerAt = kNoCorner;
    LogoCornerAt = kNoCorner;
    failure = Message(TMessageId::OpenFailed, {ErrorText(e, path)});
  }
  AcOpenUpdate();
  AcViewFitUpdate();
  AcViewWaterUpdate();
  SetStatus(0, failure);
}

void TMainForm::CheckLogoSize() {
  LogoHintLabel->clear();
  if (WatermarkSettings.LogoFile.empty() || !OpenedImage) return;
  const TImage& photo = OpenedImage->Pixels;
  if (photo.Width() >= LogoImage.Width() && photo.Height() >= LogoImage.Height()) return;
  // Sized to the photo, the logo's longer side is at most the photo's shorter one.
  if (WatermarkSettings.LogoRelSize > 0 && WatermarkSettings.LogoPos != kPosFitted) return;
  if (Switch(TMarkSwitch::Logo)->isChecked() && Pages->currentIndex() != 1)
    Prompts().Box(this, TBoxKind::Warning, FormatMessage(Babylon, TMessageId::Hint),
                  FormatMessage(Babylon, TMessageId::LogoTooBig));
  LogoHintLabel->setText(Message(TMessageId::LogoTooBig2));
}

bool TMainForm::IsExifOnly() const { return ::IsExifOnly(Switches()); }

void TMainForm::AcSaveExecute() {
  if (OpenedImage && SavedUnderNewType(FileName)) {
    AcSaveAsExecute();
    return;
  }
  if (WatermarkSettings.AskBeforeSave &&
      !Prompts().Question(this, FormatMessage(Babylon, TMessageId::Overwrite),
                          FormatMessage(Babylon, TMessageId::OverwriteText)))
    return;
  SaveCurrentImage();
}

void TMainForm::AcSaveAsExecute() {
  if (!OpenedImage) return;
  TFileRequest request;
  request.Parent = this;
  request.DialogName = "SaveImageDialog";
  request.Title = "Bild speichern...";
  request.Folder = WatermarkSettings.LastImageDir;
  const bool newType = SavedUnderNewType(FileName);
  request.FileName = newType ? ReplaceExtension(FileName, ".jpg") : FileName;
  request.Filters =
      ImageWriteFilters(newType ? KeptOutputType(FileName) : OpenedImage->Params.SourceType);
  const std::optional<std::string> path = ChooseSaveFile(request);
  if (!path) return;
  FileName = *path;
  SaveCurrentImage();
  AcViewFitUpdate();
}

// A JPEG is written with the configured quality, unless only the EXIF fields are marked: then
// the opened file's own quality is kept.
void TMainForm::SaveCurrentImage() {
  if (!OpenedImage || FileName.empty()) return;
  try {
    ViewParams.JpegQuality =
        OutputJpegQuality(ViewParams.JpegQuality, WatermarkSettings.JpegQuality, Switches());
    SaveImageFile(FileName, ViewImage, ViewParams);
    SetStatus(0, Message(TMessageId::ImageSaved));
    SetStatus(1, QString::fromStdString(FileNameOf(FileName)));
  } catch (const std::exception&) {
    Prompts().Box(this, TBoxKind::Error, FormatMessage(Babylon, TMessageId::Error),
                  FormatMessage(Babylon, TMessageId::SaveFailed));
  }
}

void TMainForm::AcViewFitExecute() {
  if (OpenedImage) Image->Fit();
}

void TMainForm::AcViewOrigSizeExecute() {
  if (OpenedImage) Image->SetZoom(100);
}

// One wheel notch's step, from the view's centre.
void TMainForm::AcViewZoomInExecute() {
  if (OpenedImage) Image->SetZoom(Image->Zoom() * TImageView::kZoomStep);
}

void TMainForm::AcViewZoomOutExecute() {
  if (OpenedImage) Image->SetZoom(Image->Zoom() / TImageView::kZoomStep);
}

void TMainForm::AcOpenUpdate() {
  Actions.at("AcOpen")->setEnabled(true);
  Actions.at("AcSave")->setEnabled(static_cast<bool>(OpenedImage));
  Actions.at("AcSaveAs")->setEnabled(static_cast<bool>(OpenedImage));
}

void TMainForm::AcViewFitUpdate() {
  Actions.at("AcViewFit")->setEnabled(!FileName.empty());
  Actions.at("AcViewOrigSize")->setEnabled(!FileName.empty());
  Actions.at("AcViewZoomIn")->setEnabled(!FileName.empty());
  Actions.at("AcViewZoomOut")->setEnabled(!FileName.empty());
}
