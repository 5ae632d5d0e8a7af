// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Message boxes and file dialogs go through this one small interface: the program shows Qt's
// boxes and dialogs, tests put a scripted answerer in their place.

#include <optional>
#include <string>
#include <vector>

#include "engine/TextRaster.h"
#include "imagelib/FileTypes.h"

class QWidget;

enum class TBoxKind { Information, Warning, Error };

// One entry of a file dialog's type list: "TIFF Bitmap" with its patterns "*.tif", "*.tiff".
struct TFileFilter {
  std::string Name;
  std::vector<std::string> Patterns;
};

// What a file dialog is asked: its title, start folder, proposed name and type list. The name
// of the dialog object ("OpenImageDialog") lets a form translate its title.
struct TFileRequest {
  QWidget* Parent = nullptr;
  std::string DialogName;
  std::string Title;
  std::string Folder;
  std::string FileName;
  std::vector<TFileFilter> Filters;
  std::string DefaultSuffix;  // added to a name typed without one
  bool MustExist = true;      // open dialogs: only an existing file can be chosen
  bool ConfirmOverwrite = true;  // ChooseSaveFile: ask before an existing file is replaced
};

// A window that makes its file dialogs only when first needed, so that it opens sooner: the
// prompts ask it for them before they look for one by its name.
class TFileDialogOwner {
public:
  virtual ~TFileDialogOwner() = default;
  virtual void BuildFileDialogs() = 0;
};

class TPrompts {
public:
  virtual ~TPrompts() = default;
  // A box with an OK button.
  virtual void Box(QWidget* parent, TBoxKind kind, const std::string& caption,
                   const std::string& text) = 0;
  // A question with Yes and No; true for Yes.
  virtual bool Question(QWidget* parent, const std::string& caption, const std::string& text) = 0;
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<std::string> OpenFile(const TFileRequest& request) = 0;
  // Several existing files, in the order the dialog gives them; none when the user cancelled.
  virtual std::vector<std::string> OpenFiles(const TFileRequest& request) = 0;
  // The name to write, with the extension of the chosen type added to a name typed without
  // one. Asks nothing more: ChooseSaveFile asks before a file is replaced.
  virtual std::optional<std::string> SaveFile(const TFileRequest& request) = 0;
  // A folder, chosen in the platform's folder dialog opened at start (when it exists); nothing
  // when the user cancelled.
  virtual std::optional<std::string> ChooseFolder(QWidget* parent, const std::string& title,
                                                  const std::string& start = {}) = 0;
  // Face, size, style and colour of the text mark; nothing when the user cancelled.
  virtual std::optional<TTextFont> ChooseFont(QWidget* parent, const TTextFont& current) = 0;
  // A colour (0x00BBGGRR) in the platform's colour dialog opened at current; nothing when the
  // user cancelled.
  virtual std::optional<int32_t> ChooseColour(QWidget* parent, int32_t current) = 0;
  // Hands a web address to the desktop, which opens it in the user's browser.
  virtual void OpenUrl(const std::string& url) = 0;
};

// The answerer in charge: Qt's boxes and dialogs unless a test installed its own.
TPrompts& Prompts();
// Installs prompts (not owned) until the next call; nullptr goes back to Qt's.
void SetPrompts(TPrompts* prompts);

// The save dialog and, when the request wants it and the file that would be written exists, the
// question whether to replace it; No is a cancel.
std::optional<std::string> ChooseSaveFile(const TFileRequest& request);

// The image dialogs' type lists: every readable type in one entry, one entry per type, all
// files; and the writable types, the given one first.
std::vector<TFileFilter> ImageReadFilters();
std::vector<TFileFilter> ImageWriteFilters(TFileTypeId first);

// Qt's name filters for a request's type list: "TIFF Bitmap (*.tif *.tiff)".
std::vector<std::string> NameFilters(const std::vector<TFileFilter>& filters);
