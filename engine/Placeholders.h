// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Placeholders in the texts of a mark: the visible text, the hidden text and the EXIF
// copyright name facts of the photo they are written into, resolved per photo: the window for
// the photo it shows, a batch for each file.
//
//   {year}, {date}            the capture date (EXIF DateTimeOriginal), else the file's
//                             modification date: YYYY and YYYY-MM-DD
//   {filename}                the source's name with its extension, without its folder
//   {width}, {height}         the photo's size in pixels as it was loaded
//   {exif:Artist}, {exif:Make}, {exif:Model}, {exif:DateTimeOriginal}
//                             the EXIF values as the file holds them
//   {{, }}                    a brace
//
// Anything else in braces stays as it is written, so texts written before placeholders
// existed keep their meaning. A fact the photo lacks gives an empty text.

#include <cstdint>
#include <string>

#include "engine/WatermarkSettings.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"

struct TPhotoFacts {
  std::string FileName;
  int32_t Width = 0;
  int32_t Height = 0;
  std::string Artist;
  std::string Make;
  std::string Model;
  std::string DateTimeOriginal;  // "YYYY:MM:DD HH:MM:SS" as EXIF writes it
  std::string FileDate;          // the file's modification time, local, in the same form
};

// The facts of a photo loaded from path (empty for a photo that has no file yet).
TPhotoFacts PhotoFactsOf(const std::string& path, const TImage& image, const TIOParams& params);

std::string ResolvePlaceholders(const std::string& text, const TPhotoFacts& facts);

// The settings with the placeholders of the visible text, the hidden text and the EXIF
// copyright resolved for one photo.
TWatermarkSettings SettingsForPhoto(const TWatermarkSettings& settings, const TPhotoFacts& facts);
