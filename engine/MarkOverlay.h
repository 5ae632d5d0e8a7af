// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A mark drawn once and laid on the photo where it lands: its coverage and how much of it is
// the text, the intensity folded in once, then blended at one place or at every point of a
// tiled grid.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imagelib/Image.h"

struct TMarkOverlay {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Alpha;  // one byte per pixel: text, outline and shadow together
  std::vector<uint8_t> Text;   // the text's own part of Alpha; empty: all of it is text
  uint32_t TextColor = 0xFFFFFF;  // 0x00BBGGRR
  uint32_t EffectColor = 0;       // the rest of Alpha takes this colour
};

// The rectangle part of overlay, which must lie within it, as an overlay of its own.
TMarkOverlay CropOverlay(const TMarkOverlay& overlay, TRect part);

// Blends overlay onto the 24-bit photo with its top-left pixel at (left, top), each pixel in
// its colour (the text's and the effects' mixed in their parts) with alpha intensity × alpha /
// 255 (rounded), as the plain text mark has it; only what lands on the photo is touched.
void BlendMarkOverlay(TImage& photo, const TMarkOverlay& overlay, uint8_t intensity,
                      int64_t left, int64_t top);

// An overlay ready to blend at many places as BlendMarkOverlay does: the colours and alphas
// of its stretches worth blending are worked out once.
class TOverlayStamp {
public:
  TOverlayStamp(const TMarkOverlay& overlay, uint8_t intensity);

  // Blends onto the 24-bit photo with the overlay's top-left pixel at (left, top); only what
  // lands on the photo is touched.
  void BlendAt(TImage& photo, int64_t left, int64_t top) const;

private:
  struct TStretch {
    int32_t Begin;  // pixels [Begin, End) of the row
    int32_t End;
    size_t Color;  // its first byte in Colors
    size_t Alpha;  // its first byte in AlphaBytes
  };

  int32_t Height;
  std::vector<TStretch> Stretches;  // row after row
  std::vector<size_t> RowStarts;    // each row's first stretch, then the end
  // Three bytes per pixel kept; a mark all of the text colour keeps one run of it that every
  // stretch shares.
  std::unique_ptr<uint8_t[]> Colors;
  std::unique_ptr<uint8_t[]> AlphaBytes;
};
