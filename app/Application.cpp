// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Application.h"

#include <new>

#include "app/Prompts.h"
#include "common/FileUtil.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"
#include "imagelib/Image.h"

namespace {

// Formats a catalogue message with Babylon, so the text comes out in the program's language; args
// fill the message's placeholders in order.
std::string Reason(TMessageId id, std::initializer_list<TMessageArg> args = {}) {
  return FormatMessage(Babylon, id, args);
}

// The catalogue's words for the error, or nothing when it has none.
std::string CatalogueReason(const std::exception& error) {
  // Each known file problem has its own catalogue text. Other returns an empty string, so
  // ErrorText falls back to the exception's what().
  if (const auto* file = dynamic_cast<const TFileError*>(&error)) {
    switch (file->Problem()) {
      case TFileProblem::NotFound: return Reason(TMessageId::FileNotFound);
      case TFileProblem::NoAccess: return Reason(TMessageId::FileNoAccess);
      case TFileProblem::NotRegular: return Reason(TMessageId::FileNotRegular);
      case TFileProblem::TooLarge: return Reason(TMessageId::FileTooLarge);
      case TFileProblem::Other: return {};
    }
  }
  if (const auto* image = dynamic_cast<const TImageError*>(&error)) {
    switch (image->Problem()) {
      case TImageProblem::UnknownType: return Reason(TMessageId::UnknownImageType);
      case TImageProblem::TooLarge:
        // The image's width and height are passed to the message, so the user sees the size that
        // was refused.
        return Reason(TMessageId::ImageTooLarge, {image->Width(), image->Height()});
      case TImageProblem::NoMemory: return Reason(TMessageId::OutOfMemory);
      case TImageProblem::Other: return {};
    }
  }
  // A std::bad_alloc from anywhere, not only from image code, gets the same out-of-memory text as
  // TImageProblem::NoMemory.
  if (dynamic_cast<const std::bad_alloc*>(&error)) return Reason(TMessageId::OutOfMemory);
  return {};
}

}  // namespace

// Example: a TFileError with NotFound and path "/photos/bomb.png" gives "bomb.png: " plus the
// catalogue text. An error with no catalogue text returns what() unchanged, and the path is not
// added to it.
std::string ErrorText(const std::exception& error, const std::string& path) {
  const std::string reason = CatalogueReason(error);
  if (reason.empty()) return error.what();
  return path.empty() ? reason : FileNameOf(path) + ": " + reason;
}

void ShowUnexpectedError(const std::exception* error) {
  // With no exception object there is nothing to look up, so the fixed, untranslated text "unknown
  // error" fills the message.
  const std::string what = error ? ErrorText(*error) : std::string("unknown error");
  Prompts().Box(QApplication::activeWindow(), TBoxKind::Error,
                FormatMessage(Babylon, TMessageId::Error),
                FormatMessage(Babylon, TMessageId::UnexpectedError, {what}));
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    // Every event delivery passes through here. A caught exception is shown in a box, and false is
    // returned, so the event counts as not handled.
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowUnexpectedError(&error);
  } catch (...) {
    ShowUnexpectedError(nullptr);
  }
  return false;
}
