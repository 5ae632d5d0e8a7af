// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/TextEffects.h"

#include <algorithm>
#include <cmath>

#include "engine/InkDistance.h"

namespace {

constexpr int32_t kBlurPasses = 3;  // three box passes come close to a Gaussian

inline uint8_t Mul255(uint32_t a, uint32_t b) { return static_cast<uint8_t>((a * b + 127) / 255); }

// Each of n coverages of top laid over those of under, in place: a + b (255 - a) / 255.
void LayOver(const uint8_t* __restrict top, uint8_t* __restrict under, size_t n) {
  for (size_t i = 0; i < n; ++i)
    under[i] = static_cast<uint8_t>(top[i] + Mul255(255u - top[i], under[i]));
}

// The plane moved right and down by offset pixels; what comes in is clear.
std::vector<uint8_t> Shifted(const std::vector<uint8_t>& plane, int32_t width, int32_t height,
                             int32_t offset) {
  std::vector<uint8_t> moved(plane.size(), 0);
  if (offset >= width || offset >= height) return moved;
  const auto w = static_cast<size_t>(width);
  for (int32_t y = offset; y < height; ++y)
    std::copy_n(&plane[(y - offset) * w], w - offset, &moved[y * w + offset]);
  return moved;
}

void BlurAcross(std::vector<uint8_t>& plane, int32_t width, int32_t height, int32_t radius) {
  const float scale = 1.0f / static_cast<float>(2 * radius + 1);
  std::vector<uint8_t> row(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = &plane[static_cast<size_t>(y) * width];
    std::copy_n(out, width, row.begin());
    int32_t sum = 0;
    for (int32_t x = 0; x < std::min(radius, width); ++x) sum += row[x];
    for (int32_t x = 0; x < width; ++x) {
      if (x + radius < width) sum += row[x + radius];
      out[x] = static_cast<uint8_t>(static_cast<float>(sum) * scale + 0.5f);
      if (x - radius >= 0) sum -= row[x - radius];
    }
  }
}

void BlurDown(std::vector<uint8_t>& plane, int32_t width, int32_t height, int32_t radius) {
  const float scale = 1.0f / static_cast<float>(2 * radius + 1);
  const auto w = static_cast<size_t>(width);
  // Rows y - radius to y as they were before row y was blurred; older ones are not needed.
  const size_t ringRows = static_cast<size_t>(std::min(radius, height)) + 1;
  std::vector<uint8_t> ring(ringRows * w);
  std::vector<int32_t> sums(w, 0);
  const auto add = [&](const uint8_t* row, int32_t sign) {
    for (size_t x = 0; x < w; ++x) sums[x] += sign * row[x];
  };
  for (int32_t y = 0; y < std::min(radius, height); ++y) add(&plane[y * w], 1);
  for (int32_t y = 0; y < height; ++y) {
    if (y + radius < height) add(&plane[(y + radius) * w], 1);
    uint8_t* out = &plane[y * w];
    std::copy_n(out, w, &ring[(y % ringRows) * w]);
    for (size_t x = 0; x < w; ++x)
      out[x] = static_cast<uint8_t>(static_cast<float>(sums[x]) * scale + 0.5f);
    if (y - radius >= 0) add(&ring[((y - radius) % ringRows) * w], -1);
  }
}

}  // namespace

TTextEffects ShadowFor(TTextEffects effects, int32_t textPixelHeight) {
  effects.ShadowOffset = std::max(1, (textPixelHeight + 8) / 16);
  effects.ShadowBlur = std::max(1, (textPixelHeight + 18) / 36);
  return effects;
}

TEffectMargins MarginsOf(const TTextEffects& effects) {
  // The outline covers less than radius + 1 from an inked pixel's centre: radius pixels along
  // the rows and the columns.
  const int32_t around = effects.Outline;
  TEffectMargins margins{around, around, around, around};
  if (effects.Shadow) {
    const int32_t reach = kBlurPasses * effects.ShadowBlur;
    margins.Right = margins.Bottom = around + effects.ShadowOffset + reach;
    margins.Left = margins.Top = around + std::max(0, reach - effects.ShadowOffset);
  }
  return margins;
}

std::vector<uint8_t> OutlineCoverage(const std::vector<uint8_t>& coverage, int32_t width,
                                     int32_t height, int32_t radius) {
  std::vector<uint8_t> outline;
  const float reach = static_cast<float>(radius) + 0.5f;
  ForEachDistanceRow(
      coverage, width, height, radius + 1, outline,
      [&](int32_t y, const uint32_t* squared, const uint8_t* nearest) {
        const uint8_t* glyph = &coverage[static_cast<size_t>(y) * width];
        uint8_t* out = &outline[static_cast<size_t>(y) * width];
        // The edge lies (coverage - 1/2) of a pixel short of or beyond the nearest inked
        // pixel's centre. Pixels with no ink within the cap come out at 0 by the same sum.
        for (int32_t x = 0; x < width; ++x) {
          const float edge =
              std::sqrt(static_cast<float>(squared[x])) + 0.5f - nearest[x] * (1.0f / 255);
          const float grown = std::clamp(reach - edge, 0.0f, 1.0f);
          out[x] = std::max(glyph[x], static_cast<uint8_t>(grown * 255 + 0.5f));
        }
      });
  return outline;
}

void BoxBlur(std::vector<uint8_t>& plane, int32_t width, int32_t height, int32_t radius) {
  if (radius <= 0) return;
  BlurAcross(plane, width, height, radius);
  BlurDown(plane, width, height, radius);
}

TMarkOverlay ComposeTextEffects(std::vector<uint8_t> coverage, int32_t width, int32_t height,
                                const TTextEffects& effects) {
  TMarkOverlay overlay{width, height, {}, {}, effects.TextColor, effects.EffectColor};
  if (effects.Outline == 0 && !effects.Shadow) {
    overlay.Alpha = std::move(coverage);
    return overlay;
  }
  const size_t n = static_cast<size_t>(width) * height;
  if (effects.Outline > 0) {
    overlay.Alpha = OutlineCoverage(coverage, width, height, effects.Outline);
    LayOver(coverage.data(), overlay.Alpha.data(), n);
  }
  if (effects.Shadow) {
    const std::vector<uint8_t>& body = effects.Outline > 0 ? overlay.Alpha : coverage;
    std::vector<uint8_t> shadow = Shifted(body, width, height, effects.ShadowOffset);
    for (int32_t pass = 0; pass < kBlurPasses; ++pass)
      BoxBlur(shadow, width, height, effects.ShadowBlur);
    LayOver(body.data(), shadow.data(), n);
    overlay.Alpha = std::move(shadow);
  }
  overlay.Text = std::move(coverage);
  return overlay;
}
