// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Visible watermarks: where they go, how they are composited, the text and the logo mark, and
// the EXIF fields that mark the file.
//
// Colours and keys are 0x00BBGGRR. An intensity uses only its low eight bits: the alpha 0-255
// of a stamped pixel, against which the photo keeps 256 - alpha parts.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/TextRaster.h"
#include "engine/WatermarkSettings.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"

// A key no pixel colour can have: every pixel of the rectangle is stamped.
inline constexpr int32_t kNoKey = -99;
// The logo's key when its pure white areas stay transparent.
inline constexpr int32_t kWhiteKey = 0xFFFFFF;

// The logo mark of one stamping run.
struct TLogoMark {
  const TImage* Logo = nullptr;  // not owned; null or without pixels: no logo
  int32_t Pos = kPosFitted;
  int32_t Intensity = 150;  // 0-200
  int32_t IndentX = 20;
  int32_t IndentY = 20;
  bool Transparent = false;  // pure white stays transparent
  // The logo's longer side in tenths of a percent of the photo's shorter side, and the indents
  // in the same unit; 0: its own size and indents in pixels.
  int32_t RelSize = 0;
};

// The text mark of one stamping run.
struct TTextMark {
  std::string Text;  // empty: no text
  TTextFont Font;
  int32_t Pos = kPosTopCentre;
  int32_t Intensity = 110;  // 0-255
  int32_t IndentX = 20;
  int32_t IndentY = 20;
  // The character height in tenths of a percent of the photo's shorter side, and the indents
  // in the same unit; 0: the font's point size and indents in pixels.
  int32_t RelSize = 0;
  int32_t Outline = 0;  // 0-20 pixels at the point size, scaled as the text is
  int32_t OutlineColor = 0x000000;  // the outline's and the shadow's colour
  bool Shadow = false;
  int32_t Angle = 0;  // -90 to 90 degrees, counter-clockwise
  bool Tile = false;  // repeated over the whole photo in a staggered grid; Pos is ignored
  int32_t TileGap = 50;  // percent of the text's width between two marks of a row
};

// The placement rectangle of a w × h watermark on a W × H photo for position code pos 0-8, kept
// indentX and indentY pixels from the edges it is attached to. Centred axes span
// W/2 ± w/2 (halves rounded down), one column or row short for odd sizes. Any other code gives
// an empty rectangle. Values beyond 32 bits saturate.
TRect PlaceOverlay(int32_t photoWidth, int32_t photoHeight, int32_t width, int32_t height,
                   int32_t pos, int32_t indentX, int32_t indentY);

// Composites overlay onto photo with the overlay's top-left pixel at (rect.Left, rect.Top).
// Only pixels inside rect, the photo and the overlay are stamped, each unless its colour is the
// key: channel := channel + floor((overlay - channel) × alpha / 256), alpha being the
// intensity's low byte, multiplied by the overlay's own alpha (a / 255, rounded) where it has
// an alpha plane. A two-colour overlay counts as white and black. The photo becomes 24-bit
// even when nothing is stamped.
void BlendOverlay(TImage& photo, const TImage& overlay, int32_t intensity, int32_t key,
                  TRect rect);

// N tenths of a percent of the photo's shorter side in pixels, rounded: the unit of the marks
// sized to the photo (40 on a 4000-pixel side is 160 pixels).
int32_t RelativeToPhoto(int32_t tenthsOfPercent, int32_t photoWidth, int32_t photoHeight);

// Stamps one line of text at its position 0-8 and returns its rectangle. The character height
// follows the point size at 96 dpi whatever the photo's size, or with RelSize the photo's
// shorter side (the indents then too). The glyphs' coverage scales the alpha, so letter edges
// blend the font colour partly. An outline (round, its edge antialiased) and a soft shadow
// below right are laid under the text in the outline colour, and the text, turned by Angle
// about its centre, is drawn with them as one overlay blended once; the rectangle then holds
// the turned text with its outline and shadow. Tiled, the mark is drawn once and laid over the
// whole photo in a staggered grid centred on the photo's centre, and the rectangle is the
// photo's. Only the parts that land on the photo are drawn.
TRect StampText(TImage& photo, const TTextMark& mark);

// Stamps the logo at a grid position at its own size, or with RelSize resampled (Lanczos-3,
// alpha too; a two-colour logo becomes 24-bit) so that its longer side is that part of the
// photo's shorter side, indents likewise; or fitted with kPosFitted, where RelSize does not
// count: scaled by nearest neighbour to fill the photo as far as its aspect ratio allows,
// centred (never shrunk). Transparent leaves pure white out; the logo's own alpha multiplies
// the intensity pixel by pixel. Nothing is stamped and no rectangle comes back when there is
// no logo, it has no pixels or it is (as stamped) larger than the photo.
std::optional<TRect> StampLogo(TImage& photo, const TLogoMark& mark);

// The EXIF members the program writes: the copyright when given and the file states none in
// EXIF, XMP or IPTC (or overwrite is set; the writer then puts it in all three); the software name unless the file names one; the comment, as XPComment,
// whenever given. Each assignment sets the has-EXIF flag.
void SetExifFields(TIOParams& params, const std::string& copyright, const std::string& software,
                   bool overwrite, const std::string& comment);

// Assigns the rights: each member given replaces the file's when the file states none for it
// or overwrite is set; the members not given keep what the file states.
void SetRightsFields(TIOParams& params, const TIOParams::TRights& rights, bool overwrite);
