// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The metadata chunks of a WebP file. Exiv2 0.27 reads them, but its writer for WebP rebuilds
// the container by hand; libwebpmux, the format's own library, writes them instead.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Replaces the EXIF chunk (a TIFF structure, without the JPEG segment's "Exif" header) and
// the XMP chunk of an encoded WebP file; an empty one is removed. The image and its ICC
// profile stay as they are, and the extended header says which chunks there are. Throws
// TImageError when the file cannot be parsed or put together again.
void PutWebpMetadata(std::vector<uint8_t>& file, std::span<const uint8_t> exif,
                     std::string_view xmp);
