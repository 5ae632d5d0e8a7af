// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Exiv2 works in a module of its own (libvantoria_metadata.so), opened when the first file's
// metadata is read or written: mapped, relocated and set up at every start, Exiv2 and what it
// brings cost the window a good part of its start, for a window that shows no photo yet.
// Metadata.h's functions forward to the module; the module calls back into the image library
// for what it needs of it. Both come from one build (common/Module.h).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "imagelib/Image.h"
#include "imagelib/Metadata.h"

inline constexpr const char* kMetadataModuleFile = "libvantoria_metadata.so";
inline constexpr const char* kMetadataModuleEntry = "VantoriaMetadata1";

// What the module asks of the image library.
struct TMetadataServices {
  std::vector<uint8_t> (*JpegThumbnail)(const TImage& image);
  void (*PutWebpMetadata)(std::vector<uint8_t>& file, std::span<const uint8_t> exif,
                          std::string_view xmp);
};

// Metadata.h's functions, as the module has them.
struct TMetadataFunctions {
  decltype(&::ReadMetadata) ReadMetadata;
  decltype(&::ReadMetadataBlocks) ReadMetadataBlocks;
  decltype(&::MetadataToEmbed) MetadataToEmbed;
  decltype(&::JpegOrientationHint) JpegOrientationHint;
  decltype(&::ReadExifTexts) ReadExifTexts;
  decltype(&::DataMiningUri) DataMiningUri;
  decltype(&::DataMiningToken) DataMiningToken;
  decltype(&::ReadMarkingRecord) ReadMarkingRecord;
  decltype(&::WriteMetadata) WriteMetadata;
};

// The module's entry: keeps the services and hands out its functions.
using TMetadataModuleEntry = const TMetadataFunctions* (*)(const TMetadataServices& services);
