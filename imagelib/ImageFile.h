// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Loading and saving images: the only entry points the rest of the program uses.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/FileUtil.h"
#include "imagelib/FileTypes.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"

// Files larger than this are not read at all.
inline constexpr uint64_t kMaxImageFileBytes = 2ull << 30;

// Loads a file: the reader is chosen by the file's content, by its extension when the
// content names no type. Pixels and parameters are replaced; a JPEG, TIFF or WebP whose EXIF
// orientation is not 1 comes out upright. Throws TImageError or TFileError naming the file
// and what is wrong; image and params are then left as they were.
void LoadImageFile(const std::string& path, TImage& image, TIOParams& params);

// Saves a file: the writer is chosen by the path's extension. The old file survives any
// failure. Throws TImageError (no writer for the extension, encoder failure) or TFileError.
void SaveImageFile(const std::string& path, const TImage& image, const TIOParams& params);

// The same in memory. typeHint (an extension without dot, may be empty) is used when the
// content names no type.
void DecodeImage(std::span<const uint8_t> bytes, std::string_view typeHint, TImage& image,
                 TIOParams& params);
std::vector<uint8_t> EncodeImage(TFileTypeId type, const TImage& image, const TIOParams& params);
