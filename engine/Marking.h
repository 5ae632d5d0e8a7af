// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The stamping steps both pipelines share: restore the untouched image, then logo, text, the
// robust code, hidden text and EXIF, in that order (the hidden text's low bits come after the
// robust code, which would wipe them).

#include <cstdint>
#include <optional>
#include <string>

#include "engine/TextRaster.h"
#include "engine/Watermark.h"
#include "engine/WatermarkSettings.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"

// The program's name, written as the EXIF software.
inline constexpr const char* kSoftwareName = "Vantoria";

struct TExifMark {
  std::string Copyright;
  bool Overwrite = false;
  std::string Comment;
};

// Everything one stamping run needs; the pipelines build it fresh for every run.
struct TMarkJob {
  TMarkSwitches Switches;
  TLogoMark Logo;
  TTextMark Text;
  std::string HiddenText;
  std::optional<std::string> RobustCode;  // in normal form; none: no robust code
  int32_t RobustStrength = 5;
  TExifMark Exif;
  std::optional<TIOParams::TRights> Rights;  // none: the rights are left as the file has them
  bool StripGps = false;
};

// Where the visible marks went; nothing for a kind not stamped or placed on an empty rectangle.
struct TMarkRects {
  std::optional<TRect> Text;
  std::optional<TRect> Logo;
};

// The job for the current settings. logo is the loaded logo (null when none); the font's style
// is the font dialog's, which the settings do not hold. The batch overrides the two positions
// and intensities afterwards.
TMarkJob MarkJobFromSettings(const TWatermarkSettings& settings, const TMarkSwitches& switches,
                             const TImage* logo, const TFontStyle& style);

// Copies the untouched image and its parameters into the working ones. The working image's
// buffers are reused when they are large enough, so a run on an image of the same size
// allocates nothing.
void RestoreImage(const TImage& source, const TIOParams& sourceParams, TImage& image,
                  TIOParams& params);

// Stamps every switched-on kind into image and params: logo, text, the robust code, hidden
// text (an empty text included), EXIF and the rights. An error ends the run with what was stamped so far.
TMarkRects StampMarks(TImage& image, TIOParams& params, const TMarkJob& job);
