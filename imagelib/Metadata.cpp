// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Metadata.h's functions, carried out by the metadata module (MetadataModule.h), which is
// opened by the first of them that is called.

#include "imagelib/Metadata.h"

#include <mutex>
#include <string>

#include "common/Module.h"
#include "imagelib/MetadataModule.h"
#include "imagelib/Thumbnail.h"
#include "imagelib/codecs/WebpMetadata.h"

namespace {

const TMetadataFunctions& Module() {
  static std::once_flag opening;
  static const TMetadataFunctions* functions = nullptr;
  static std::string why;
  std::call_once(opening, [] {
    const auto entry = reinterpret_cast<TMetadataModuleEntry>(
        OpenModuleEntry(kMetadataModuleFile, kMetadataModuleEntry, why));
    if (entry) functions = entry(TMetadataServices{&JpegThumbnail, &PutWebpMetadata});
  });
  // A program installed without its module cannot read or write any metadata: it says so
  // instead of losing the photographer's EXIF without a word.
  if (!functions)
    throw TImageError(std::string("the metadata cannot be read or written: ") +
                      kMetadataModuleFile + " could not be loaded (" + why + ")");
  return *functions;
}

}  // namespace

int ReadMetadata(std::span<const uint8_t> file, TIOParams& params) {
  return Module().ReadMetadata(file, params);
}

int ReadMetadataBlocks(std::span<const uint8_t> exifBlock, std::string_view xmpPacket,
                       TIOParams& params) {
  return Module().ReadMetadataBlocks(exifBlock, xmpPacket, params);
}

TEmbeddedMetadata MetadataToEmbed(const TIOParams& params, const TImage& image) {
  return Module().MetadataToEmbed(params, image);
}

int JpegOrientationHint(std::span<const uint8_t> file) {
  return Module().JpegOrientationHint(file);
}

std::vector<std::string> ReadExifTexts(const TIOParams& params,
                                       const std::vector<std::string>& keys) {
  return Module().ReadExifTexts(params, keys);
}

std::string DataMiningUri(const std::string& token) { return Module().DataMiningUri(token); }

std::string DataMiningToken(const std::string& uri) { return Module().DataMiningToken(uri); }

TIOParams::TMarkingRecord ReadMarkingRecord(std::span<const uint8_t> file) {
  return Module().ReadMarkingRecord(file);
}

void WriteMetadata(std::vector<uint8_t>& file, TFileTypeId type, const TIOParams& params,
                   const TImage& image) {
  Module().WriteMetadata(file, type, params, image);
}
