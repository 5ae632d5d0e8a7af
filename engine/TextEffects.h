// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The outline and the shadow of a text mark, made from the glyphs' coverage after any turn, and
// the text laid over them as one overlay: the photo is blended with the result once, so an
// outline never shows through the letters whatever the intensity.

#include <cstdint>
#include <vector>

#include "engine/MarkOverlay.h"

struct TTextEffects {
  uint32_t TextColor = 0xFFFFFF;    // 0x00BBGGRR
  uint32_t EffectColor = 0x000000;  // the outline's and the shadow's
  int32_t Outline = 0;              // radius in pixels; 0: none
  bool Shadow = false;
  int32_t ShadowOffset = 0;  // pixels right and down
  int32_t ShadowBlur = 0;    // radius of each of the three box passes
};

// How far the effects reach beyond the glyphs on each side.
struct TEffectMargins {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// The shadow's offset and blur for text of the given pixel height: a sixteenth of it across and
// down, softened over about a twelfth; at least a pixel each.
TTextEffects ShadowFor(TTextEffects effects, int32_t textPixelHeight);

TEffectMargins MarginsOf(const TTextEffects& effects);

// The coverage of the glyphs grown by radius pixels: the distance to a glyph's edge is taken
// as the distance to the nearest inked pixel less how far that pixel is covered, and the edge
// of the outline is antialiased over one pixel (coverage clamp(radius + 0.5 - distance)).
std::vector<uint8_t> OutlineCoverage(const std::vector<uint8_t>& coverage, int32_t width,
                                     int32_t height, int32_t radius);

// One box pass of the given radius across and one down, with nothing beyond the plane's edges.
void BoxBlur(std::vector<uint8_t>& plane, int32_t width, int32_t height, int32_t radius);

// The text (coverage of width × height) over its outline over its shadow, as one overlay of
// the same size: alpha = a_text + a_under (1 - a_text) at each layer; the text's coverage is
// the text colour's part of it.
TMarkOverlay ComposeTextEffects(std::vector<uint8_t> coverage, int32_t width, int32_t height,
                                const TTextEffects& effects);
