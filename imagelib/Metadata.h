// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// EXIF, IPTC and XMP through Exiv2, on encoded files held in memory.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imagelib/FileTypes.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"

// Reads the metadata of an encoded file into params: the EXIF block (without the tags that
// describe a TIFF file's own pixel layout), the IPTC records, the XMP packet, the three
// members and the has-EXIF flag, the copyright XMP and IPTC state, the rights (XMP first, then
// IPTC By-line and Credit, then EXIF Artist; a Data Mining URI outside the vocabulary is kept as
// it is), a JPEG's comment, and the EXIF resolution when the codec found none in the format's
// header. Returns the EXIF
// orientation 1-8 (1 when there is none). Never throws: damaged metadata is dropped with a
// line in params.Warnings, and the pixels still load.
int ReadMetadata(std::span<const uint8_t> file, TIOParams& params);
// ReadMetadata for the formats whose own library hands out the blocks (AVIF, HEIC, JPEG XL):
// the EXIF block as a TIFF structure (without any header before it) and the XMP packet, either
// empty. The EXIF orientation is returned but such formats turn the picture themselves. Never
// throws: a damaged block is dropped with a line in params.Warnings.
int ReadMetadataBlocks(std::span<const uint8_t> exifBlock, std::string_view xmpPacket,
                       TIOParams& params);

// What WriteMetadata would put into a file for params and image, as blocks for the formats whose
// own library takes the metadata while encoding: the EXIF block (a TIFF structure, orientation
// 1, the image's size and resolution, the members, copyright and rights; empty when the has-EXIF
// flag is clear) and the XMP packet (empty when there is none to write). No IPTC, no thumbnail.
// Throws TImageError when they cannot be made.
struct TEmbeddedMetadata {
  std::vector<uint8_t> Exif;
  std::string Xmp;
};
TEmbeddedMetadata MetadataToEmbed(const TIOParams& params, const TImage& image);

// The orientation the first EXIF segment of a JPEG names in its first directory, read without
// the metadata library, before the pixels: a hint to decode the photo upright at once. 1 when
// there is none, or anything about it is out of order. ReadMetadata has the final word.
int JpegOrientationHint(std::span<const uint8_t> file);

// Text values of EXIF tags ("Exif.Image.Artist", "Exif.Photo.DateTimeOriginal") from the EXIF
// block params hold, in the order of keys; empty for a tag that is missing or a block that
// cannot be read. Never throws.
std::vector<std::string> ReadExifTexts(const TIOParams& params, const std::vector<std::string>& keys);

// The PLUS vocabulary's URI for a Data Mining token ("prohibited-ai-training" gives
// "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-AIMLTRAINING"); empty for an unknown token.
// DataMiningToken is the inverse, for reading a file back (empty for an unknown URI); it also
// knows DMI-PROHIBITED-SEECONSTRAINT ("prohibited-see-constraint"), which is read but never
// written, as it defers to a constraint text the program does not write.
std::string DataMiningUri(const std::string& token);
std::string DataMiningToken(const std::string& uri);

// The marking record of an encoded file (IOParams.h), read from its XMP alone without decoding
// the pixels; empty when it has none or its metadata cannot be read. Never throws.
TIOParams::TMarkingRecord ReadMarkingRecord(std::span<const uint8_t> file);

// Writes params' metadata into an encoded file of the given type, in place, for the image
// just encoded into it. JPEG, TIFF and PNG (an eXIf chunk) get EXIF when the has-EXIF flag
// is set (orientation 1, size and resolution of the image, the members as set), and so does
// WebP (its EXIF chunk); JPEG and TIFF IPTC, and all four XMP (with the marking record when
// set), when present. A copyright
// assigned by the program also replaces XMP dc:rights and the IPTC Copyright Notice. Assigned
// rights put each non-empty member into its XMP, IPTC and EXIF fields, making the XMP packet and
// the IPTC block when the file had none. With StripGps the EXIF GPS directory and every exif:GPS
// property of the XMP stay out. A JPEG gets its comment back and, when the source had an EXIF
// thumbnail, a new one made from image; other types keep none. Other types are left alone.
// Throws TImageError when the metadata cannot be written.
void WriteMetadata(std::vector<uint8_t>& file, TFileTypeId type, const TIOParams& params,
                   const TImage& image);
