#pragma once
// The device-independent bitmap (header, colour masks, palette, pixel rows) that BMP files and
// icon entries share. Decoded and encoded in BmpCodec.cpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class TImage;
class TIOParams;
class TByteSink;

// Decodes the DIB that starts at dib[0]. pixelOffset is where the rows start, counted from
// dib[0]; 0 means right after the palette. In an icon entry the header's height counts the
// AND mask too, and the mask (bit 1 = transparent) becomes the alpha plane unless a 32-bit
// entry carries alpha of its own. params receives the resolution when given.
void ReadDib(std::span<const uint8_t> dib, size_t pixelOffset, bool iconEntry, TImage& image,
             TIOParams* params);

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
