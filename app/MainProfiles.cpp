// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// "Profil laden..." and "Profil speichern...": a complete set of settings to and from a file.

#include <QCheckBox>

#include "app/Application.h"
#include "app/BatchForm.h"
#include "app/Global.h"
#include "app/MainForm.h"
#include "app/Prompts.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"
#include "common/FileUtil.h"
#include "settings/Profile.h"

namespace {

TFileRequest ProfileRequest(QWidget* parent, const char* dialog, const char* title) {
  TFileRequest request;
  request.Parent = parent;
  request.DialogName = dialog;
  request.Title = title;
  request.Folder = WatermarkSettings.LastProfileDir;
  // The type list is the dialog's own, translated with the window.
  request.DefaultSuffix = "prw";
  // Only an existing profile loads (a mistyped name would silently reset every setting), and
  // saving over one asks first.
  request.MustExist = true;
  request.ConfirmOverwrite = true;
  return request;
}

}  // namespace

void TMainForm::AcLoadProfileExecute() {
  const std::optional<std::string> path =
      Prompts().OpenFile(ProfileRequest(this, "OpenProfileDialog", "Profil laden"));
  if (!path) return;
  try {
    CheckProfileFile(*path);
    // The switches and controls would each run the pipeline with part of the profile shown
    // (and the old logo); one run at the end shows the whole of it.
    PipelineHeld = true;
    LoadProfile(*path, WatermarkSettings, PicturesFolder(),
                [this](TMarkSwitch which, bool on) { Switch(which)->setChecked(on); });
    UpdateControls();
    PipelineHeld = false;
  } catch (const TProfileError&) {
    Prompts().Box(this, TBoxKind::Error, FormatMessage(Babylon, TMessageId::Error),
                  FileNameOf(*path) + ": " + FormatMessage(Babylon, TMessageId::NotAProfile));
    return;
  } catch (const std::exception& e) {
    PipelineHeld = false;
    Prompts().Box(this, TBoxKind::Error, FormatMessage(Babylon, TMessageId::Error),
                  ErrorText(e, *path));
    return;
  }
  if (auto* batch = findChild<TBatchForm*>()) batch->SetOptionsFromSettings();
  ApplyWatermarks();
}

void TMainForm::AcSaveProfileExecute() {
  TFileRequest request = ProfileRequest(this, "SaveProfileDialog", "Profil speichern");
  request.FileName = WatermarkSettings.LastProfileName;
  const std::optional<std::string> path = ChooseSaveFile(request);
  if (!path) return;
  try {
    SaveProfile(*path, WatermarkSettings, Switches(), BatchOptions());
  } catch (const std::exception& e) {
    Prompts().Box(this, TBoxKind::Error, FormatMessage(Babylon, TMessageId::Error),
                  ErrorText(e, *path));
  }
}
