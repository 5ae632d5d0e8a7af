// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/ReadLimits.h"

#include <string>

#include "imagelib/Image.h"

void CheckDeclaredPixels(std::string_view format, int64_t width, int64_t height,
                         uint64_t availableBytes, double pixelsPerByte) {
  if (width <= 0 || height <= 0) return;  // the size check proper reports these
  // Multiplying in double keeps the product of two huge declared sides from overflowing int64.
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  // For example, 1000 bytes at 8 pixels per byte allow 8000 + 1048576 = 1056576 pixels. So 1024 ×
  // 1024 passes, while 1024 × 1032 (1056768) is refused.
  const double bound = pixelsPerByte * static_cast<double>(availableBytes) + kPixelSlack;
  if (pixels <= bound) return;
  throw TImageError(std::string(format) + " file declares " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels, more than its " +
                    std::to_string(availableBytes) + " bytes can hold",
                    TImageProblem::TooLarge, width, height);
}
