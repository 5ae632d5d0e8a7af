// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The text mark beyond one plain line: sized to the photo, outlined, shadowed, turned and
// tiled. The mark is drawn once as an overlay (text over outline over shadow) and blended where
// it lands.

#include <cstdint>
#include <string>

#include "engine/TextEffects.h"
#include "engine/TextRaster.h"
#include "engine/Watermark.h"

// A text mark's sizes in pixels for one photo.
struct TResolvedText {
  TTextFont Font;  // PixelSize set when the mark is sized to the photo
  int32_t IndentX = 0;
  int32_t IndentY = 0;
  TTextEffects Effects;
  int32_t Angle = 0;  // -90 to 90
};

TResolvedText ResolveTextMark(const TTextMark& mark, int32_t photoWidth, int32_t photoHeight);

// Neither outlined, shadowed nor turned: one line in the font colour.
bool IsPlainText(const TResolvedText& resolved);

// Stamps the mark's overlay box at the mark's position and indents and returns the box's
// rectangle; only the part on the photo is drawn.
TRect StampStyledText(TImage& photo, const TTextMark& mark, const TResolvedText& resolved);

// Stamps the mark at every point of its grid and returns the photo's rectangle.
TRect StampTiledText(TImage& photo, const TTextMark& mark, const TResolvedText& resolved);
