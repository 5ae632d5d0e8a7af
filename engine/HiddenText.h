// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Text hidden in the lowest bits of the colour bytes.
//
// The carrier is the colour bytes row by row from the top, pixel by pixel from the left, blue,
// green, red within a pixel. It holds a stream: four zero bytes, the data length as 32-bit
// little-endian, then the data; bit k (least significant first) of stream byte i lies in the
// low bit of carrier byte 8 × i + k. The bits survive only lossless files.

#include <cstdint>
#include <span>
#include <string>

#include "imagelib/Image.h"

// Embeds data and returns its length, also when the carrier ends first: the rest of the stream
// is then dropped while the header keeps the full length. A byte changes by at most one (255
// can only fall to 254), only where its low bit differs; carrier bytes after the stream are
// left alone. The image becomes 24-bit. Throws TImageError for data over 2 GiB.
int32_t WriteHiddenData(TImage& image, std::span<const uint8_t> data);

// Reads the header and copies up to buffer.size() data bytes, as far as the carrier holds them.
// Returns the header's length when the header is valid (four zero bytes and a length below the
// number of carrier bytes), else 0. A carrier too short for the header has no valid header.
// A two-colour image is read as if converted to 24 bits, without changing it.
int32_t ReadHiddenData(const TImage& image, std::span<uint8_t> buffer);

// The text's bytes are Windows-1252 when every character fits (as marks written on Windows
// are), UTF-8 otherwise. Returns the length in bytes.
int32_t WriteHiddenText(TImage& image, const std::string& text);

// How far the text's stream reaches into the image, for the view to redraw and the batch to
// note: the rectangle of the rows from the top that it touches (all rows when it does not fit),
// and whether the whole stream fits. An empty image gives an empty rectangle and no fit.
TRect HiddenTextRows(const TImage& image, const std::string& text);
bool HiddenTextFits(const TImage& image, const std::string& text);

// The hidden text as UTF-8, or empty when there is none. Bytes the header announces beyond the
// end of the carrier are left out.
std::string ReadHiddenText(const TImage& image);
