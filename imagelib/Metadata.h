#pragma once
// EXIF, IPTC and XMP through Exiv2, on encoded files held in memory.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imagelib/FileTypes.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"

// Reads the metadata of an encoded file into params: the EXIF block (without the tags that
// describe a TIFF file's own pixel layout), the IPTC records, the XMP packet, the three
// members and the has-EXIF flag, the copyright XMP and IPTC state, a JPEG's comment, and the
// EXIF resolution when the codec found none in the format's header. Returns the EXIF
// orientation 1-8 (1 when there is none). Never throws: damaged metadata is dropped with a
// line in params.Warnings, and the pixels still load.
int ReadMetadata(std::span<const uint8_t> file, TIOParams& params);
// The orientation the first EXIF segment of a JPEG names in its first directory, read without
// the metadata library, before the pixels: a hint to decode the photo upright at once. 1 when
// there is none, or anything about it is out of order. ReadMetadata has the final word.
int JpegOrientationHint(std::span<const uint8_t> file);

// Text values of EXIF tags ("Exif.Image.Artist", "Exif.Photo.DateTimeOriginal") from the EXIF
// block params hold, in the order of keys; empty for a tag that is missing or a block that
// cannot be read. Never throws.
std::vector<std::string> ReadExifTexts(const TIOParams& params, const std::vector<std::string>& keys);

// The marking record of an encoded file (IOParams.h), read from its XMP alone without decoding
// the pixels; empty when it has none or its metadata cannot be read. Never throws.
TIOParams::TMarkingRecord ReadMarkingRecord(std::span<const uint8_t> file);

// Writes params' metadata into an encoded file of the given type, in place, for the image
// just encoded into it. JPEG, TIFF and PNG (an eXIf chunk) get EXIF when the has-EXIF flag
// is set (orientation 1, size and resolution of the image, the members as set); JPEG and TIFF
// IPTC, and all three XMP (with the marking record when set), when present. A copyright assigned by the program also replaces
// XMP dc:rights and the IPTC Copyright Notice. A JPEG gets its comment back and, when the
// source had an EXIF thumbnail, a new one made from image; other types keep none. Other
// types are left alone. Throws TImageError when the metadata cannot be written.
void WriteMetadata(std::vector<uint8_t>& file, TFileTypeId type, const TIOParams& params,
                   const TImage& image);
