// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TWatermarkSettings: the one record of the program's current settings. Values only: the part
// that changes a field runs the pipeline afterwards, the controls keep values in range.
// Strings are UTF-8; colours are 0x00BBGGRR.

#include <cstdint>
#include <string>

// Position codes 0-8 are the 3 × 3 grid, row by row from the top left ("Links oben") to the
// bottom right ("Rechts unten"); the logo alone has a tenth: fitted to the photo.
inline constexpr int32_t kPosTopLeft = 0;
inline constexpr int32_t kPosTopCentre = 1;
inline constexpr int32_t kPosBottomRight = 8;
inline constexpr int32_t kPosFitted = 9;

struct TWatermarkSettings {
  // Text watermark
  std::string WaterText = "Watermark";
  int32_t WaterPos = kPosTopCentre;  // position code 0-8
  int32_t WaterIntensity = 110;  // 0-255
  int32_t WaterIndentX = 20;
  int32_t WaterIndentY = 20;
  std::string FontName = "Arial Black";
  int32_t FontSize = 12;  // points
  int32_t FontColor = 0xFFFFFF;
  // Sized to the photo: the text's pixel height in tenths of a percent of the photo's shorter
  // side, and then the indents too; 0 keeps the point size and indents in pixels.
  int32_t WaterRelSize = 0;
  int32_t WaterOutline = 0;  // 0-20 pixels at the point size; scaled with a relative size
  int32_t WaterOutlineColor = 0x000000;  // the outline's and the shadow's colour
  bool WaterShadow = false;  // a soft shadow below right
  int32_t WaterAngle = 0;  // -90 to 90 degrees, counter-clockwise about the mark's centre
  bool WaterTile = false;  // repeated over the whole photo; the position is then ignored
  int32_t WaterTileGap = 50;  // percent of the text's width between two marks of a row

  // Logo watermark
  std::string LogoFile;  // empty: no logo
  int32_t LogoPos = kPosFitted;  // position code 0-9
  int32_t LogoIntensity = 150;  // 0-200
  bool LogoTransparent = false;  // pure white logo pixels are left out
  int32_t LogoIndentX = 20;
  int32_t LogoIndentY = 20;
  // The logo's longer side in tenths of a percent of the photo's shorter side (then the indents
  // too); 0 keeps its own size.
  int32_t LogoRelSize = 0;

  // Hidden text and EXIF
  std::string HiddenText;
  bool ExifOverwrite = false;
  std::string ExifCopyright;
  std::string ExifUserComment;
  bool ExifStripGps = false;  // every GPS field (EXIF and XMP) left out of the output

  // A short code (up to 8 of A-Z, 0-9, space, '-', '.') hidden in the luminance so that it
  // survives JPEG, resizing and cropping; strength 1-10. Embedded only when RobustApply is set.
  bool RobustApply = false;
  std::string RobustCode;
  int32_t RobustStrength = 5;

  // Rights: who owns the photo, who licenses it and on what terms, and whether it may be mined
  // (one of kDataMiningTokens; empty states nothing). Written only when RightsApply is set.
  bool RightsApply = false;
  std::string RightsCreator;
  std::string RightsCredit;
  std::string RightsWebStatement;
  std::string RightsLicensor;
  std::string RightsLicensorUrl;
  std::string RightsUsageTerms;
  std::string RightsDataMining;

  // Saving and batch mode
  int32_t JpegQuality = 80;
  bool AskBeforeSave = true;
  std::string TargetDir;  // a folder ending in "/"; the user's picture folder by default
  bool BatchKeepFormat = true;
  int32_t BatchNewFormat = 0;  // index into the output file types
  bool ResizeApply = false;
  int32_t ResizeWidth = 0;
  int32_t ResizeHeight = 0;

  // Folders remembered between runs (application settings file only, never in a profile)
  std::string LastImageDir;  // the user's picture folder by default
  std::string LastLogoDir;  // the user's picture folder by default
  std::string LastProfileDir;  // the user's documents folder by default
  std::string LastProfileName;
};

// The Data Mining values a profile may hold, in the order the window lists them.
inline constexpr const char* kDataMiningTokens[] = {
    "unspecified",
    "allowed",
    "prohibited",
    "prohibited-ai-training",
    "prohibited-genai-training",
    "prohibited-except-search-engine-indexing",
};

// Which watermark kinds are applied. Not part of the record: the main window's four check
// boxes hold them; profiles and the application settings file store them.
struct TMarkSwitches {
  bool Text = true;
  bool Logo = true;
  bool Hidden = true;
  bool Exif = true;
};

// The record as on a first start. The folder defaults depend on the user's folders, so the
// caller passes them (each ending in "/").
inline TWatermarkSettings DefaultWatermarkSettings(const std::string& picturesFolder,
                                                   const std::string& documentsFolder) {
  TWatermarkSettings s;
  s.TargetDir = picturesFolder;
  s.LastImageDir = picturesFolder;
  s.LastLogoDir = picturesFolder;
  s.LastProfileDir = documentsFolder;
  return s;
}
