// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The whole load path on arbitrary bytes: detection, reader, metadata, orientation.

#include <cstddef>
#include <cstdint>

#include "imagelib/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TImage image;
  TIOParams params;
  try {
    DecodeImage({data, size}, "", image, params);
  } catch (const TImageError&) {
  }
  return 0;
}
