// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The metadata module's entry, and what it takes from the image library that opened it.

#include "imagelib/MetadataModule.h"

#include "imagelib/Thumbnail.h"
#include "imagelib/codecs/WebpMetadata.h"

namespace {

TMetadataServices Services{};

}  // namespace

std::vector<uint8_t> JpegThumbnail(const TImage& image) { return Services.JpegThumbnail(image); }

void PutWebpMetadata(std::vector<uint8_t>& file, std::span<const uint8_t> exif,
                     std::string_view xmp) {
  Services.PutWebpMetadata(file, exif, xmp);
}

extern "C" __attribute__((visibility("default"))) const TMetadataFunctions* VantoriaMetadata1(
    const TMetadataServices& services) {
  Services = services;
  static const TMetadataFunctions kFunctions{
      &ReadMetadata,     &ReadMetadataBlocks, &MetadataToEmbed,   &JpegOrientationHint,
      &ReadExifTexts,    &DataMiningUri,      &DataMiningToken,   &ReadMarkingRecord,
      &WriteMetadata};
  return &kFunctions;
}
