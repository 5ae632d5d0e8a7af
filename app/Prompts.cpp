// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Prompts.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QCompleter>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include <memory>

#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "app/FontChooser.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"
#include "imagelib/FileTypes.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The form's own dialog object when it has one (its title is translated with the form), else a
// dialog made for this one question.
QFileDialog* DialogFor(const TFileRequest& request, std::unique_ptr<QFileDialog>& owned) {
  if (auto* owner = dynamic_cast<TFileDialogOwner*>(request.Parent)) owner->BuildFileDialogs();
  if (request.Parent && !request.DialogName.empty())
    if (auto* dialog = request.Parent->findChild<QFileDialog*>(Q(request.DialogName))) return dialog;
  owned = std::make_unique<QFileDialog>(request.Parent);
  owned->resize(820, 520);
  if (!request.Title.empty()) owned->setWindowTitle(Q(request.Title));
  return owned.get();
}

enum class TDialogMode { Open, OpenSeveral, Save };

// The chosen paths; none when the user cancelled.
QStringList RunFileDialog(const TFileRequest& request, TDialogMode mode) {
  const bool save = mode == TDialogMode::Save;
  std::unique_ptr<QFileDialog> owned;
  QFileDialog* dialog = DialogFor(request, owned);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(mode == TDialogMode::OpenSeveral        ? QFileDialog::ExistingFiles
                      : save || !request.MustExist ? QFileDialog::AnyFile
                                                   : QFileDialog::ExistingFile);
  // The question before a file is replaced comes after the dialog, for the name that is written
  // (ChooseSaveFile): the dialog would ask for the name as typed, before the type's extension.
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  QStringList filters;
  for (const std::string& f : NameFilters(request.Filters)) filters << Q(f);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  dialog->setDefaultSuffix(Q(request.DefaultSuffix));
  if (!request.Folder.empty() && QFileInfo(Q(request.Folder)).isDir())
    dialog->setDirectory(Q(request.Folder));
  dialog->selectFile(Q(request.FileName));
  const int result = dialog->exec();
  // The name field's completion list can still be open when a typed path is accepted with
  // Enter; the dialog is kept for the next time, so the list would stay over the window and
  // take its keys.
  for (QCompleter* completer : dialog->findChildren<QCompleter*>())
    if (completer->popup()) completer->popup()->hide();
  if (result != QDialog::Accepted) return {};
  QStringList chosen = dialog->selectedFiles();
  if (!save || chosen.isEmpty()) return chosen;
  QString& path = chosen.front();
  // A name typed without an extension gets the one of the type chosen in the dialog.
  if (save && QFileInfo(path).suffix().isEmpty()) {
    const int chosen = dialog->nameFilters().indexOf(dialog->selectedNameFilter());
    if (chosen >= 0 && chosen < static_cast<int>(request.Filters.size()) &&
        !request.Filters[chosen].Patterns.empty()) {
      const QString pattern = Q(request.Filters[chosen].Patterns.front());
      if (pattern.startsWith(QLatin1String("*.")) && pattern.size() > 2) path += pattern.mid(1);
    }
  }
  return chosen.mid(0, 1);
}

std::optional<std::string> OnePath(const QStringList& chosen) {
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

class TQtPrompts : public TPrompts {
public:
  void Box(QWidget* parent, TBoxKind kind, const std::string& caption,
           const std::string& text) override {
    const QMessageBox::Icon icon = kind == TBoxKind::Information ? QMessageBox::Information
                                   : kind == TBoxKind::Warning   ? QMessageBox::Warning
                                                                 : QMessageBox::Critical;
    QMessageBox box(icon, Q(caption), Q(text), QMessageBox::Ok, parent);
    // Texts come from the catalogue, a language file or a file's name: never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }

  bool Question(QWidget* parent, const std::string& caption, const std::string& text) override {
    QMessageBox box(QMessageBox::Question, Q(caption), Q(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
  }

  std::optional<std::string> OpenFile(const TFileRequest& request) override {
    return OnePath(RunFileDialog(request, TDialogMode::Open));
  }

  std::vector<std::string> OpenFiles(const TFileRequest& request) override {
    std::vector<std::string> paths;
    for (const QString& path : RunFileDialog(request, TDialogMode::OpenSeveral))
      paths.push_back(path.toStdString());
    return paths;
  }

  std::optional<std::string> SaveFile(const TFileRequest& request) override {
    return OnePath(RunFileDialog(request, TDialogMode::Save));
  }

  // Folders only, opened where the folder chosen before is.
  std::optional<std::string> ChooseFolder(QWidget* parent, const std::string& title,
                                          const std::string& start) override {
    const QString folder = QFileDialog::getExistingDirectory(
        parent, Q(title), QFileInfo(Q(start)).isDir() ? Q(start) : QString());
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
  }

  std::optional<TTextFont> ChooseFont(QWidget* parent, const TTextFont& current) override {
    TFontChooser chooser(parent, current);
    if (chooser.exec() != QDialog::Accepted) return std::nullopt;
    return chooser.Chosen();
  }

  std::optional<int32_t> ChooseColour(QWidget* parent, int32_t current) override {
    const QColor chosen = QColorDialog::getColor(ColourOf(current), parent);
    if (!chosen.isValid()) return std::nullopt;
    return BgrOf(chosen);
  }

  void OpenUrl(const std::string& url) override {
    QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
  }
};

TQtPrompts qtPrompts;
TPrompts* current = &qtPrompts;

}  // namespace

TPrompts& Prompts() { return *current; }

void SetPrompts(TPrompts* prompts) { current = prompts ? prompts : &qtPrompts; }

std::optional<std::string> ChooseSaveFile(const TFileRequest& request) {
  std::optional<std::string> path = Prompts().SaveFile(request);
  if (!path || !request.ConfirmOverwrite || !QFileInfo::exists(Q(*path))) return path;
  const std::string name = QFileInfo(Q(*path)).fileName().toStdString();
  if (!Prompts().Question(request.Parent, FormatMessage(Babylon, TMessageId::Overwrite),
                          FormatMessage(Babylon, TMessageId::ReplaceFile, {name})))
    return std::nullopt;
  return path;
}

namespace {

std::vector<std::string> Patterns(const TFileType& type) {
  std::vector<std::string> out;
  for (std::string_view ext : type.Extensions) out.push_back("*." + std::string(ext));
  return out;
}

}  // namespace

std::vector<TFileFilter> ImageReadFilters() {
  std::vector<TFileFilter> filters(1);
  filters[0].Name = FormatMessage(Babylon, TMessageId::AllImageFiles);
  for (const TFileType& type : FileTypes()) {
    if (!type.HasReader()) continue;
    const std::vector<std::string> patterns = Patterns(type);
    filters[0].Patterns.insert(filters[0].Patterns.end(), patterns.begin(), patterns.end());
    filters.push_back({std::string(type.Name), patterns});
  }
  filters.push_back({FormatMessage(Babylon, TMessageId::AllFiles), {"*"}});
  return filters;
}

// The opened file's type first, so that a name typed without an extension keeps it.
std::vector<TFileFilter> ImageWriteFilters(TFileTypeId first) {
  std::vector<TFileFilter> filters;
  for (const TFileType& type : FileTypes()) {
    if (!type.HasWriter()) continue;
    TFileFilter filter{std::string(type.Name), Patterns(type)};
    if (type.Id == first)
      filters.insert(filters.begin(), filter);
    else
      filters.push_back(filter);
  }
  return filters;
}

std::vector<std::string> NameFilters(const std::vector<TFileFilter>& filters) {
  std::vector<std::string> out;
  for (const TFileFilter& f : filters) {
    std::string patterns;
    for (const std::string& p : f.Patterns) patterns += (patterns.empty() ? "" : " ") + p;
    out.push_back(f.Name + " (" + patterns + ")");
  }
  return out;
}
