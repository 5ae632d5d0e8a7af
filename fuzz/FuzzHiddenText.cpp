// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Reading hidden text from pixels an image file brought in: any carrier bits, any width.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/TextCodec.h"
#include "engine/HiddenText.h"

// Byte 0 picks the width (1-64) and bit 7 of byte 1 a two-colour image; the rest are pixels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = data[0] % 64 + 1;
  const bool bilevel = data[1] & 0x80;
  const uint8_t* pixels = data + 2;
  const size_t count = size - 2;
  const size_t rowBytes = bilevel ? (width + 7) / 8 : 3 * static_cast<size_t>(width);
  const int height = static_cast<int>(count / rowBytes);
  if (height < 1) return 0;

  TImage image(width, height, bilevel ? TPixelFormat::Bit1 : TPixelFormat::Rgb24);
  std::memcpy(image.Data().data(), pixels, image.Data().size());

  std::vector<uint8_t> buffer(data[1] & 0x7F);
  const int32_t length = ReadHiddenData(image, buffer);
  if (length != ReadHiddenData(image, {})) __builtin_trap();
  const std::string text = ReadHiddenText(image);
  if (length <= 0 && !text.empty()) __builtin_trap();
  if (!IsValidUtf8(text)) __builtin_trap();
  return 0;
}
