// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// One codec's reader on arbitrary bytes. Built once per file type (VANTORIA_FUZZ_TYPE names
// the type by its first extension).

#include <cstddef>
#include <cstdint>

#include "imagelib/ByteStream.h"
#include "imagelib/FileTypes.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TFileType* type = FileTypeByExtension(VANTORIA_FUZZ_TYPE);
  if (!type || !type->HasReader()) return 0;
  TByteSource source({data, size});
  TImage image;
  TIOParams params;
  try {
    type->Codec->Read(source, image, params);
  } catch (const TImageError&) {
  }
  return 0;
}
