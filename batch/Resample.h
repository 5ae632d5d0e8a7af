// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The batch's resizing: the new size from the two fields, Lanczos-3 resampling
// (imagelib/Resample), then an unsharp mask.

#include <cstdint>
#include <optional>

#include "imagelib/Image.h"

struct TImageSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TImageSize&) const = default;
};

// The size a width × height image is resized to for the fields fieldWidth and fieldHeight, or
// nothing when neither field is above 0. The fields describe a landscape frame that is turned
// for portrait images; 0 or -1 keeps the aspect ratio from the other field, other negatives
// count by their absolute value, and no side is below 1.
std::optional<TImageSize> ResizeSize(int32_t width, int32_t height, int32_t fieldWidth,
                                     int32_t fieldHeight);

// The unsharp mask with intensity 5 over the neighbourhood of each pixel: columns x - 2 to
// x + 1, rows y - 2 to y + 2 without row y, cut at the edges. Colour bytes only.
void SharpenImage(TImage& image);

// Resamples and sharpens image for the two fields; does nothing when ResizeSize gives nothing.
// Returns whether the image was resized.
bool ResizeResult(TImage& image, int32_t fieldWidth, int32_t fieldHeight);
