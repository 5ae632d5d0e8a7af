#pragma once
// The codecs of the file-type table.

#include "imagelib/FileTypes.h"

extern const TCodec kJpegCodec;
extern const TCodec kPngCodec;
extern const TCodec kTiffCodec;
