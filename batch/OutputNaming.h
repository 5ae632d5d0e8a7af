// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Where a batch writes each result and in which type: the file-name option, the type
// conversion and the JPEG quality rule.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/WatermarkSettings.h"
#include "imagelib/FileTypes.h"

enum class TNameMode {
  Overwrite,  // over the source file
  Suffix,     // beside the source, "_w" added to the name
  ToDir,      // into the target folder
};

struct TOutputOptions {
  TNameMode Mode = TNameMode::Suffix;
  std::string TargetDir;  // ToDir only; a missing trailing "/" is supplied
  bool KeepFormat = true;
  int32_t NewFormat = 0;  // index into OutputTypeList(); one outside it converts nothing
  // The extension a conversion writes (".ppm"), when the caller named one of the type's own;
  // empty: the list's (OutputExtension).
  std::string Extension;
};

// Answers whether the source may be overwritten when the target folder is the source's own;
// it gets the file name without its folder. Without an answerer the file is not written.
using TSameDirQuestion = std::function<bool(const std::string& fileName)>;

// "_w" right before the last "." of the file name, or at the end when the name has none.
std::string InsertSuffix(const std::string& path, const std::string& suffix = "_w");

// Replaces the extension (from the last "." of the file name on, none when the name has no
// dot) by ext, which starts with ".".
std::string ReplaceExtension(const std::string& path, const std::string& ext);

// Whether two folders are the same directory on disk. Folders that do not both exist are
// compared by their normalised paths; letter case always counts, as it does for the file
// system.
bool SameFolder(const std::string& a, const std::string& b);

// The batch's output types: one entry text per type that can be read and written, in table
// order (".tif TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F;XIF)").
std::vector<std::string> BuildFileTypeList();

// The output extension of entry index (".tif"), or "" for an index outside the list.
std::string OutputExtension(int32_t index);

// The type a conversion writes, or None when the options keep each file's type.
TFileTypeId ConversionType(const TOutputOptions& options);

// The type a result of source is written in when the options keep each file's type: its own, but
// JPEG for the photos that can only be read (a camera RAW, a phone's HEIC). None for a source of
// no known type.
TFileTypeId KeptOutputType(const std::string& source);

// The path a result of source is written to, converted as the options say (a RAW or HEIC kept
// in its type gets ".jpg"); nothing when the target folder is the source's own and the question
// is answered no.
std::optional<std::string> OutputPath(const std::string& source, const TOutputOptions& options,
                                      const TSameDirQuestion& sameDir);

// Only EXIF tagging is on: the file keeps the quality it was loaded with.
bool IsExifOnly(const TMarkSwitches& switches);

// The JPEG quality a result is written with.
int OutputJpegQuality(int loadedQuality, int settingsQuality, const TMarkSwitches& switches);
