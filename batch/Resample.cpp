// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "batch/Resample.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagelib/Resample.h"

namespace {

int32_t Magnitude(int32_t v) { return v == INT32_MIN ? INT32_MAX : std::abs(v); }

}  // namespace

std::optional<TImageSize> ResizeSize(int32_t width, int32_t height, int32_t fieldWidth,
                                     int32_t fieldHeight) {
  if (fieldWidth <= 0 && fieldHeight <= 0) return std::nullopt;
  if (width <= 0 || height <= 0) return std::nullopt;
  if (width < height) std::swap(fieldWidth, fieldHeight);
  int64_t newWidth = 0;
  if (fieldWidth > 0)
    newWidth = fieldWidth;
  else if (fieldWidth == 0 || fieldWidth == -1)
    newWidth = static_cast<int64_t>(Magnitude(fieldHeight)) * width / height;
  else
    newWidth = Magnitude(fieldWidth);
  newWidth = std::max<int64_t>(newWidth, 1);
  int64_t newHeight = 0;
  if (fieldHeight > 0)
    newHeight = fieldHeight;
  else if (fieldHeight == 0 || fieldHeight == -1)
    newHeight = newWidth * height / width;
  else
    newHeight = Magnitude(fieldHeight);
  newHeight = std::max<int64_t>(newHeight, 1);
  return TImageSize{static_cast<int32_t>(std::min<int64_t>(newWidth, INT32_MAX)),
                    static_cast<int32_t>(std::min<int64_t>(newHeight, INT32_MAX))};
}


namespace {

// The sharpened value of v against its neighbourhood's mean: v + (v - m) / 2 with halves to the
// even neighbour, clamped. Twice the value is 3v - m; its floor half is raised when odd.
inline uint8_t Sharpened(int32_t v, int32_t mean) {
  const int32_t twice = 3 * v - mean;
  const int32_t half = twice >> 1;
  return static_cast<uint8_t>(std::clamp(half + (twice & half & 1), 0, 255));
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VANTORIA_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define VANTORIA_AVX2_CLONE
#endif

// The columns from x = 2 to w - 3 of a row whose neighbourhood has four rows: sixteen pixels,
// so the mean is a shift. In 16 bits (sums up to 16 times 255), which vectorises twice as wide.
VANTORIA_AVX2_CLONE void SharpenInner(const uint16_t* columns, const uint8_t* in, uint8_t* out,
                                      int32_t from, int32_t to) {
  for (int32_t k = from; k < to; ++k) {
    const uint16_t sum =
        static_cast<uint16_t>(columns[k - 6] + columns[k - 3] + columns[k] + columns[k + 3]);
    const int16_t mean = static_cast<int16_t>(sum >> 4);
    const int16_t twice = static_cast<int16_t>(3 * in[k] - mean);
    const int16_t half = static_cast<int16_t>(twice >> 1);
    const int16_t value = static_cast<int16_t>(half + (twice & half & 1));
    out[k] = static_cast<uint8_t>(std::clamp<int16_t>(value, 0, 255));
  }
}

}  // namespace

void SharpenImage(TImage& image) {
  image.ConvertTo24Bit();
  const int32_t w = image.Width(), h = image.Height();
  // A one-row image has no neighbourhood, nor has a one-column one: its pixels stay.
  if (w <= 1 || h <= 1) return;
  const int32_t rowBytes = w * 3;
  // The image is sharpened in place: the last three original rows are kept aside, and
  // window holds the sums of the original rows y - 2 to y + 2 (at most 5 times 255).
  std::vector<uint8_t> kept(static_cast<size_t>(rowBytes) * 3);
  std::vector<uint16_t> window(rowBytes, 0), columns(rowBytes);
  const auto addRow = [&](const uint8_t* row, int sign) {
    for (int32_t k = 0; k < rowBytes; ++k)
      window[k] = static_cast<uint16_t>(window[k] + sign * row[k]);
  };
  for (int32_t r = 0; r <= std::min(h - 1, 2); ++r) addRow(image.Row(r), 1);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = image.Row(y);
    uint8_t* in = &kept[static_cast<size_t>(y % 3) * rowBytes];
    std::memcpy(in, out, rowBytes);
    for (int32_t k = 0; k < rowBytes; ++k) columns[k] = static_cast<uint16_t>(window[k] - in[k]);
    const int32_t rowCount = std::min(h - 1, y + 2) - std::max(0, y - 2);  // without row y
    const auto generic = [&](int32_t x) {
      const int32_t x0 = std::max(0, x - 2), x1 = std::min(w - 1, x + 2) - 1;
      const int32_t count = (x1 - x0 + 1) * rowCount;
      for (int32_t ch = 0; ch < 3; ++ch) {
        int32_t sum = 0;
        for (int32_t c = x0; c <= x1; ++c) sum += columns[c * 3 + ch];
        out[x * 3 + ch] = Sharpened(in[x * 3 + ch], sum / count);
      }
    };
    // From x = 2 to w - 3 the neighbourhood is always columns x - 2 to x + 1.
    const int32_t inner0 = std::min(2, w), inner1 = std::max(inner0, w - 2);
    for (int32_t x = 0; x < inner0; ++x) generic(x);
    if (rowCount == 4)
      SharpenInner(columns.data(), in, out, inner0 * 3, inner1 * 3);
    else
      for (int32_t x = inner0; x < inner1; ++x) generic(x);
    for (int32_t x = inner1; x < w; ++x) generic(x);
    // The window moves down a row: row y + 3 comes in, row y - 2 (kept aside) goes out.
    if (y + 3 < h) addRow(image.Row(y + 3), 1);
    if (y - 2 >= 0) addRow(&kept[static_cast<size_t>((y - 2) % 3) * rowBytes], -1);
  }
}

bool ResizeResult(TImage& image, int32_t fieldWidth, int32_t fieldHeight) {
  const auto size = ResizeSize(image.Width(), image.Height(), fieldWidth, fieldHeight);
  if (!size) return false;
  CheckImageSize(size->Width, size->Height);
  TImage resized = ResampleLanczos3(image, size->Width, size->Height);
  TImage::Recycle(std::move(image));
  image = std::move(resized);
  SharpenImage(image);
  return true;
}
