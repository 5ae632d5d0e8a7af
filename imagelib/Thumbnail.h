// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The small preview a JPEG's EXIF carries, made from the pixels actually written, so that it
// never shows a picture other than the file's.

#include <cstdint>
#include <vector>

#include "imagelib/Image.h"

// The bound EXIF thumbnails are made to; cameras use 160 × 120.
inline constexpr int kThumbnailMaxWidth = 160;
inline constexpr int kThumbnailMaxHeight = 120;

// The image reduced to fit within maxWidth × maxHeight, keeping its aspect (each side at least
// one pixel; never enlarged), each pixel the average of a grid of samples over the pixels it
// covers. The alpha plane is left out.
TImage ReducedImage(const TImage& image, int maxWidth, int maxHeight);

// ReducedImage within the EXIF bound, encoded as a baseline JPEG without metadata.
std::vector<uint8_t> JpegThumbnail(const TImage& image);
