// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The message catalogue: every text that code shows at run time, by ID with its German default.
// A translation is used only when it keeps the default's placeholders ("%d", "%s") in kind and
// order; otherwise the default is shown, so a faulty language file never garbles a message or
// feeds the wrong argument to a placeholder.

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "i18n/VntBabylon.h"

enum class TMessageId {
  BatchMsg, BatchProgress, BatchDone, Confirmation, BatchAbortedMsg, Warning, BatchAborted,
  Intensity, SelTargetDir, SameDir, Overwrite, SaveError, Error, NoHiddenText, ImageSaved,
  SaveFailed, OverwriteText, LogoTooBig, Hint, LogoTooBig2, Info, UpdateMsg, NoUpdateMsg,
  VCheckError,
  // Beyond the original catalogue: the file dialogs' type lists and a failed open.
  AllImageFiles, AllFiles, OpenFailed, FontColour,
  // The batch's files that could not be read, hidden text lost to the output type, photos
  // smaller than the logo.
  BatchSkipped, FileSkipped, HiddenTextLost, LogoLeftOut,
  // Why a file could not be read, in the user's words; the questions and errors of the main
  // window beyond the original catalogue.
  FileNotFound, FileNoAccess, FileNotRegular, FileTooLarge, UnknownImageType, ImageTooLarge,
  OutOfMemory, NotAProfile, LogoLoadFailed, ReplaceFile, UnexpectedError, FontDrawnAs,
  NoRecentFiles,
  // The batch dialog's run planned before it starts, and its closing box.
  BatchCollisions, BatchAlreadyMarked, BatchDoneWithProblems, BatchFailed, BatchMarkedBefore,
  BatchFolderFailed, BatchSameFolder,
  // The rights the opened photo states, on the rights page.
  RightsInFile, NoRightsInFile,
  // The robust code found in the opened photo.
  RobustCodeFound,
};

struct TMessage {
  TMessageId Id;
  const char* Name;     // the ID as the language file has it, without "_X"
  const char* Default;  // German, with "\n" written as backslash-n
};

// The messages in the catalogue's order.
std::span<const TMessage> MessageCatalogue();
const TMessage& MessageOf(TMessageId id);

// The text to show, not yet filled: the translation or, when there is none or its placeholders
// differ from the default's, the default; escapes expanded.
std::string MessageText(const TBabylon& babylon, TMessageId id);

using TMessageArg = std::variant<int64_t, std::string>;

// The text to show with its placeholders filled in order: "%d" takes an integer, "%s" a string,
// "%%" is a percent sign. A placeholder without a fitting argument stays as it is.
std::string FormatMessage(const TBabylon& babylon, TMessageId id,
                          std::initializer_list<TMessageArg> args = {});

// Fills placeholders as FormatMessage does, in any text.
std::string FillPlaceholders(std::string_view text, std::initializer_list<TMessageArg> args);

// The placeholders of a text in order, as their letters ("dds" for "%d von %d: %s").
std::string PlaceholdersOf(std::string_view text);
