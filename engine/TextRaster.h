// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The text rasteriser: the only place in the engine that uses QtGui. Text is drawn at a fixed
// logical 96 dpi, so a font size gives the same pixels on every machine and every photo.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imagelib/Image.h"

class QGuiApplication;
struct TFontStyle {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  bool operator==(const TFontStyle&) const = default;
};

struct TTextFont {
  std::string Name = "Arial Black";
  int32_t Size = 12;  // points
  int32_t Color = 0xFFFFFF;  // 0x00BBGGRR
  TFontStyle Style;
  // The character height in pixels when above 0 (a mark sized to the photo); else from Size.
  int32_t PixelSize = 0;
};

// Character height in pixels of a point size at 96 dpi, rounded; at least 1, at most
// kMaxFontPixels (hand-edited settings may hold anything).
inline constexpr int32_t kMaxFontPixels = 20000;
int32_t FontPixelHeight(int32_t points);

// The character height the font is drawn with: PixelSize when set (within 1 and
// kMaxFontPixels), else FontPixelHeight(Size).
int32_t TextPixelHeight(const TTextFont& font);

struct TTextExtent {
  int32_t Width = 0;   // the line's advance
  int32_t Height = 0;  // the font's cell height
};

// The face the text is drawn with when the font's own face is not installed ("DejaVu Sans
// Bold" for "Arial Black" on a stock Linux desktop): the closest installed face of the weight
// and slant the name says. Empty when the face is installed or no QGuiApplication runs.
std::string DrawnFontFace(const TTextFont& font);

// The extent of one line of UTF-8 text. Throws TImageError when no QGuiApplication runs.
TTextExtent MeasureText(const std::string& text, const TTextFont& font);

// The box of a text extent turned by angle degrees about its centre: the smallest whole-pixel
// box that holds the turned one.
TTextExtent RotatedExtent(TTextExtent extent, int32_t angle);

// The glyph coverage (0 none, 255 full) of the rectangle part of the text's box, whose
// top-left is (0, 0): one byte per pixel of part, row after row. With an angle (degrees,
// counter-clockwise) the glyphs are drawn turned about the centre of the box, and the box is
// RotatedExtent's. part must be non-empty and within kMaxImagePixels. Throws TImageError when no
// QGuiApplication runs.
std::vector<uint8_t> RasterizeText(const std::string& text, const TTextFont& font, TRect part,
                                   int32_t angle = 0);

// The same drawn into rows of stride bytes that hold 0 wherever nothing is to be drawn.
void RasterizeTextInto(const std::string& text, const TTextFont& font, TRect part,
                       int32_t angle, uint8_t* coverage, size_t stride);

// Keeps a headless QGuiApplication alive for the object's life when the process has none, so
// that tools without windows can draw text. Without a display the offscreen platform is used.
class TFontSession {
public:
  TFontSession();
  ~TFontSession();
  TFontSession(const TFontSession&) = delete;
  TFontSession& operator=(const TFontSession&) = delete;

private:
  std::unique_ptr<QGuiApplication> App;
};
