// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/BlendRows.h"

#include <cstring>

// d + floor((s - d) × a / 256) equals (d × (256 - a) + s × a) / 256 with nothing negative and
// nothing above 16 bits, which keeps the loops in 16-bit vector lanes. The loops run over whole
// photos, so they are built for AVX2 as well and the processor's best is picked at load time.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define VANTORIA_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define VANTORIA_WIDE_VECTORS
#endif

void OverlayAlphaBytes(const uint8_t* pixels, const uint8_t* weight, int count, uint8_t alpha,
                       int32_t key, uint8_t* alphaBytes) {
  const bool keyed = !KeyMatchesNothing(key);
  const uint32_t keyColor = static_cast<uint32_t>(key);
  for (int x = 0; x < count; ++x) {
    const uint8_t* p = pixels + 3 * x;
    uint32_t a = alpha;
    if (keyed && (p[2] | (p[1] << 8) | (static_cast<uint32_t>(p[0]) << 16)) == keyColor)
      a = 0;
    else if (weight)
      a = (a * weight[x] + 127) / 255;
    alphaBytes[3 * x] = alphaBytes[3 * x + 1] = alphaBytes[3 * x + 2] = static_cast<uint8_t>(a);
  }
}

VANTORIA_WIDE_VECTORS
void BlendBytes(uint8_t* photo, const uint8_t* overlay, const uint8_t* alphaBytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint16_t a = alphaBytes[i];
    photo[i] = static_cast<uint8_t>((photo[i] * (256 - a) + overlay[i] * a) >> 8);
  }
}

VANTORIA_WIDE_VECTORS
void BlendBytesUniform(uint8_t* photo, const uint8_t* overlay, uint8_t alpha, size_t n) {
  const uint16_t a = alpha;
  const uint16_t keep = 256 - a;
  for (size_t i = 0; i < n; ++i)
    photo[i] = static_cast<uint8_t>((photo[i] * keep + overlay[i] * a) >> 8);
}

void ExpandBilevel(const uint8_t* bits, int first, int count, uint8_t* pixels) {
  for (int i = 0; i < count; ++i) {
    const int x = first + i;
    const uint8_t v = (bits[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    std::memset(pixels + 3 * i, v, 3);
  }
}

std::vector<std::pair<int, int>> OpaqueRuns(const uint8_t* alpha, int count, size_t step) {
  constexpr int kGap = 32;
  const auto clear = [&](int x) { return alpha[step * static_cast<size_t>(x)] == 0; };
  std::vector<std::pair<int, int>> runs;
  int x = 0;
  while (x < count) {
    // The clear stretches of a turned mark's box are long: eight alphas at a time.
    if (step == 1)
      while (x + 8 <= count) {
        uint64_t word;
        std::memcpy(&word, alpha + x, 8);
        if (word != 0) break;
        x += 8;
      }
    while (x < count && clear(x)) ++x;
    if (x == count) break;
    const int begin = x;
    int end = x;
    while (x < count) {
      if (!clear(x)) {
        end = ++x;
        continue;
      }
      int gap = x;
      while (gap < count && gap - x < kGap && clear(gap)) ++gap;
      if (gap == count || gap - x >= kGap) break;
      x = gap;
    }
    runs.emplace_back(begin, end);
  }
  return runs;
}

std::vector<std::pair<size_t, size_t>> OpaqueStretches(const uint8_t* alphaBytes, int count) {
  std::vector<std::pair<size_t, size_t>> stretches;
  for (const auto& [begin, end] : OpaqueRuns(alphaBytes, count, 3))
    stretches.emplace_back(3 * static_cast<size_t>(begin), 3 * static_cast<size_t>(end));
  return stretches;
}
