#pragma once
// EXIF, IPTC and XMP through Exiv2, on encoded files held in memory.

#include <cstdint>
#include <span>
#include <vector>

#include "imagelib/FileTypes.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"

// Reads the metadata of an encoded file into params: the EXIF block (without the tags that
// describe a TIFF file's own pixel layout), the IPTC records, the XMP packet, the three
// members and the has-EXIF flag. Returns the EXIF orientation 1-8 (1 when there is none).
// Never throws: damaged metadata is dropped and the pixels still load.
int ReadMetadata(std::span<const uint8_t> file, TIOParams& params);

// Writes params' metadata into an encoded file of the given type, in place, for an image of
// width × height pixels. JPEG and TIFF get EXIF when the has-EXIF flag is set (orientation 1,
// the members as set), and IPTC and XMP when present; PNG gets XMP. Other types are left
// alone. Throws TImageError when the metadata cannot be written.
void WriteMetadata(std::vector<uint8_t>& file, TFileTypeId type, const TIOParams& params,
                   int width, int height);
