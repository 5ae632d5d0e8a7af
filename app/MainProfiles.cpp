// "Profil laden..." and "Profil speichern...": a complete set of settings to and from a file.

#include <QCheckBox>

#include "app/BatchForm.h"
#include "app/Global.h"
#include "app/MainForm.h"
#include "app/Prompts.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"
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
  // The platform's default options: a name that does not exist yet opens (every value its
  // default), and an existing file is replaced without asking.
  request.MustExist = false;
  request.ConfirmOverwrite = false;
  return request;
}

}  // namespace

void TMainForm::AcLoadProfileExecute() {
  const std::optional<std::string> path =
      Prompts().OpenFile(ProfileRequest(this, "OpenProfileDialog", "Profil laden"));
  if (!path) return;
  try {
    LoadProfile(*path, WatermarkSettings, PicturesFolder(),
                [this](TMarkSwitch which, bool on) { Switch(which)->setChecked(on); });
  } catch (const std::exception& e) {
    Prompts().Box(this, TBoxKind::Error, FormatMessage(Babylon, TMessageId::Error), e.what());
    return;
  }
  UpdateControls();
  if (auto* batch = findChild<TBatchForm*>()) batch->SetOptionsFromSettings();
}

void TMainForm::AcSaveProfileExecute() {
  TFileRequest request = ProfileRequest(this, "SaveProfileDialog", "Profil speichern");
  request.FileName = WatermarkSettings.LastProfileName;
  const std::optional<std::string> path = Prompts().SaveFile(request);
  if (!path) return;
  try {
    SaveProfile(*path, WatermarkSettings, Switches(), BatchOptions());
  } catch (const std::exception& e) {
    Prompts().Box(this, TBoxKind::Error, FormatMessage(Babylon, TMessageId::Error), e.what());
  }
}
