// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The codecs of the file-type table. A codec whose Read or Write is missing answers "not
// supported yet" for that direction.

#include "imagelib/FileTypes.h"

extern const TCodec kTiffCodec;
extern const TCodec kGifCodec;
extern const TCodec kJpegCodec;
extern const TCodec kPcxCodec;
extern const TCodec kBmpCodec;
extern const TCodec kIcoCodec;
extern const TCodec kPngCodec;
extern const TCodec kTgaCodec;
extern const TCodec kPnmCodec;
extern const TCodec kWbmpCodec;
extern const TCodec kJp2Codec;
extern const TCodec kJ2kCodec;
extern const TCodec kDcxCodec;
extern const TCodec kPsdCodec;
extern const TCodec kCurCodec;
extern const TCodec kWebpCodec;
extern const TCodec kAvifCodec;
extern const TCodec kJxlCodec;
extern const TCodec kHeicCodec;
extern const TCodec kRawCodec;
