// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The robust code's detector on any pixels: unmarked noise, and a marked picture disturbed by the
// fuzzer's bytes, so that the paths past the pilot (the fold, the decoder) are reached too.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/RobustMark.h"

// Bytes 0-1 and 2-3 pick the width and height (1-768), byte 4 the mode: bit 0 embeds a code in
// a smooth picture first, bits 1-3 scale the disturbance; the rest are the pixels (or the
// disturbance), repeated to fill the picture.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int width = (data[0] | data[1] << 8) % 768 + 1;
  const int height = (data[2] | data[3] << 8) % 768 + 1;
  const bool marked = data[4] & 1;
  const int scale = (data[4] >> 1) & 7;
  const uint8_t* bytes = data + 5;
  const size_t count = size - 5;

  TImage image(width, height, TPixelFormat::Rgb24);
  auto& pixels = image.Data();
  if (marked) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
          pixels[(static_cast<size_t>(y) * width + x) * 3 + c] =
              static_cast<uint8_t>(128 + 60 * std::sin(x * 0.05 + c) * std::cos(y * 0.03));
    EmbedRobustCode(image, "FUZZ 01", 1 + data[4] % 10);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const int noise = (static_cast<int>(bytes[i % count]) - 128) * scale / 8;
      pixels[i] = static_cast<uint8_t>(std::clamp(pixels[i] + noise, 0, 255));
    }
  } else {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = bytes[i % count];
  }

  const TRobustDetection found = DetectRobustCode(image);
  if (!std::isfinite(found.Confidence)) __builtin_trap();
  if (found.Code) {
    if (found.Confidence < kRobustThreshold) __builtin_trap();
    if (NormalRobustCode(*found.Code) != found.Code) __builtin_trap();
  }
  return 0;
}
