// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/JpegQuality.h"

#include <algorithm>
#include <array>

namespace {

// The example tables of the JPEG standard (Annex K) in natural order. Almost every encoder
// scales these by the IJG quality formula, so they are what a quality figure refers to.
constexpr std::array<uint16_t, 64> kStdLuma = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

constexpr std::array<uint16_t, 64> kStdChroma = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;

// The IJG scaling: percent applied to the standard table for a quality factor.
constexpr int ScaleOf(int quality) { return quality < 50 ? 5000 / quality : 200 - 2 * quality; }

constexpr int ScaledEntry(int base, int quality, int maxEntry) {
  return std::clamp((base * ScaleOf(quality) + 50) / 100, 1, maxEntry);
}

// Baseline encoders clamp entries to 255; others (cjpeg without -baseline) keep up to 32767
// at low qualities. A file of either kind should read back as the quality it was made with.
constexpr int kBaselineMax = 255;
constexpr int kExtendedMax = 32767;

bool MatchesScaled(const uint16_t* table, const std::array<uint16_t, 64>& base, int quality,
                   int maxEntry) {
  for (size_t i = 0; i < 64; ++i)
    if (table[i] != ScaledEntry(base[i], quality, maxEntry)) return false;
  return true;
}

bool IsExactly(const uint16_t* luma, const uint16_t* chroma, int quality, int maxEntry) {
  return MatchesScaled(luma, kStdLuma, quality, maxEntry) &&
         (!chroma || MatchesScaled(chroma, kStdChroma, quality, maxEntry));
}

// Two coarse measures of a table pair: the sum of all entries and a "probe" of four entries
// that react strongly to the quality (two mid and high frequencies of luma, the DC and the
// highest frequency of chroma). Tables that are not scaled standard ones are placed by these,
// the same way ImageMagick's identify does, so a user sees the same figure in both programs.
struct TMeasure {
  int Sum = 0;
  int Probe = 0;
};

TMeasure Measure(const uint16_t* luma, const uint16_t* chroma) {
  TMeasure m;
  for (size_t i = 0; i < 64; ++i) m.Sum += luma[i] + (chroma ? chroma[i] : 0);
  m.Probe = luma[2] + luma[53] + (chroma ? chroma[0] + chroma[63] : 0);
  return m;
}

// The measures of the baseline standard tables at every quality, index = quality.
struct TStdMeasures {
  std::array<TMeasure, kMaxQuality + 1> Colour;
  std::array<TMeasure, kMaxQuality + 1> Grey;
};

TStdMeasures MakeStdMeasures() {
  TStdMeasures result;
  for (int q = kMinQuality; q <= kMaxQuality; ++q) {
    std::array<uint16_t, 64> luma;
    std::array<uint16_t, 64> chroma;
    for (size_t i = 0; i < 64; ++i) {
      luma[i] = static_cast<uint16_t>(ScaledEntry(kStdLuma[i], q, kBaselineMax));
      chroma[i] = static_cast<uint16_t>(ScaledEntry(kStdChroma[i], q, kBaselineMax));
    }
    result.Colour[q] = Measure(luma.data(), chroma.data());
    result.Grey[q] = Measure(luma.data(), nullptr);
  }
  return result;
}

}  // namespace

int EstimateJpegQuality(const uint16_t* luma, const uint16_t* chroma) {
  if (!luma) return kMaxQuality;

  // Our own files and those of most encoders hold exactly scaled tables: take that quality.
  // Scaled tables of neighbouring qualities never coincide, so the first match is the one.
  for (int q = kMinQuality; q <= kMaxQuality; ++q)
    if (IsExactly(luma, chroma, q, kBaselineMax) || IsExactly(luma, chroma, q, kExtendedMax))
      return q;

  // Other tables: the lowest quality whose standard tables are no coarser than ours in one
  // of the two measures (both fall strictly as the quality rises). Where that quality is at
  // most 50 and our tables are coarser in the other measure, identify gives up and prints its
  // default; we take the middle of the qualities the two measures point to.
  static const TStdMeasures kStd = MakeStdMeasures();
  const auto& reference = chroma ? kStd.Colour : kStd.Grey;
  const TMeasure ours = Measure(luma, chroma);
  int bySum = kMaxQuality;
  int byProbe = kMaxQuality;
  for (int q = kMaxQuality; q >= kMinQuality; --q) {
    if (ours.Sum >= reference[q].Sum) bySum = q;
    if (ours.Probe >= reference[q].Probe) byProbe = q;
  }
  const int first = std::min(bySum, byProbe);
  const bool bothFit = ours.Sum <= reference[first].Sum && ours.Probe <= reference[first].Probe;
  if (bothFit || first > 50) return first;
  return (bySum + byProbe + 1) / 2;
}
