// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The device-independent bitmap (header, colour masks, palette, pixel rows) that BMP files and
// icon entries share. Decoded and encoded in BmpCodec.cpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

class TImage;
class TIOParams;
class TByteSink;

// The file a DIB came in: its format names the messages, its size bounds the picture the
// header may declare.
struct TDibOrigin {
  std::string_view Format;  // "BMP", "ICO" or "CUR"
  uint64_t FileBytes = 0;
  bool IconEntry = false;
};

// Decodes the DIB that starts at dib[0]. pixelOffset is where the rows start, counted from
// dib[0]; 0 means right after the palette. In an icon entry the header's height counts the
// AND mask too, and the mask (bit 1 = transparent) becomes the alpha plane unless a 32-bit
// entry carries alpha of its own. params receives the resolution and warnings when given.
void ReadDib(std::span<const uint8_t> dib, size_t pixelOffset, const TDibOrigin& origin,
             TImage& image, TIOParams* params);

struct TDibShape {
  int64_t Width = 0;
  int64_t Height = 0;  // of the picture, without an icon's AND mask
  int BitCount = 0;
};

// Size and depth as the header declares them, or nothing when the bytes hold no DIB header.
std::optional<TDibShape> PeekDib(std::span<const uint8_t> dib, bool iconEntry);

// Writes an icon entry's DIB: 32-bit BGRA with the AND mask when the image has alpha, 24-bit
// with an empty mask otherwise.
void WriteIconDib(const TImage& image, TByteSink& sink);
