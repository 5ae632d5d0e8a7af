// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/MarkOverlay.h"

#include <algorithm>
#include <cstring>

#include "engine/BlendRows.h"

namespace {

// Splits the colour into three bytes with bits 16–23 first, so 0x00BBGGRR yields B, G, R; every
// colour row passed to BlendBytes is in this order.
void ColorBytes(uint32_t color, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(color >> 16);
  bytes[1] = static_cast<uint8_t>(color >> 8);
  bytes[2] = static_cast<uint8_t>(color);
}

// The colour of a pixel whose alpha is text parts of the text colour and the rest of the
// effect colour.
void MixColor(uint8_t* out, uint32_t text, uint32_t alpha, const uint8_t* textColor,
              const uint8_t* effectColor) {
  // This test also catches alpha 0, because text is never negative, so the division below never
  // has a zero divisor. The mix rounds to nearest: text 64 of alpha 128, between channels 200 and
  // 0, gives (12800 + 64) / 128 = 100.
  if (text >= alpha) {
    std::memcpy(out, textColor, 3);
  } else if (text == 0) {
    std::memcpy(out, effectColor, 3);
  } else {
    for (int ch = 0; ch < 3; ++ch)
      out[ch] = static_cast<uint8_t>(
          (text * textColor[ch] + (alpha - text) * effectColor[ch] + alpha / 2) / alpha);
  }
}

// The colours and alphas of one row of an overlay, pixels [begin, end), three bytes each.
class TRunFiller {
public:
  TRunFiller(const TMarkOverlay& overlay, uint8_t intensity)
      : Overlay(overlay), Intensity(intensity) {
    ColorBytes(overlay.TextColor, TextColor);
    ColorBytes(overlay.EffectColor, EffectColor);
  }

  // An empty Text plane means every pixel takes the text colour, so no pixel needs mixing.
  bool AllText() const { return Overlay.Text.empty(); }

  void Alphas(int32_t y, int32_t begin, int32_t end, uint8_t* alphaBytes) const {
    // Scales each alpha by Intensity, rounded, and writes it into all three bytes so it lines up
    // byte for byte with the colour row. Intensity 128 on alpha 255 gives (32640 + 127) / 255 =
    // 128.
    const uint8_t* alpha = &Overlay.Alpha[static_cast<size_t>(y) * Overlay.Width];
    for (int32_t x = begin; x < end; ++x, alphaBytes += 3)
      alphaBytes[0] = alphaBytes[1] = alphaBytes[2] =
          static_cast<uint8_t>((Intensity * alpha[x] + 127) / 255);
  }

  // The text colour only, for count pixels.
  void TextColors(size_t count, uint8_t* colors) const {
    for (size_t x = 0; x < count; ++x) std::memcpy(colors + 3 * x, TextColor, 3);
  }

  // Reads the Text plane, so both callers call it only when AllText is false.
  void Colors(int32_t y, int32_t begin, int32_t end, uint8_t* colors) const {
    const size_t row = static_cast<size_t>(y) * Overlay.Width;
    const uint8_t* alpha = &Overlay.Alpha[row];
    const uint8_t* text = &Overlay.Text[row];
    for (int32_t x = begin; x < end; ++x, colors += 3)
      MixColor(colors, text[x], alpha[x], TextColor, EffectColor);
  }

private:
  // A reference, so the overlay must outlive the filler.
  const TMarkOverlay& Overlay;
  uint8_t Intensity;
  uint8_t TextColor[3];
  uint8_t EffectColor[3];
};

}  // namespace

// Copies row y of the result from row part.Top + y of each plane, starting at column part.Left.
TMarkOverlay CropOverlay(const TMarkOverlay& overlay, TRect part) {
  TMarkOverlay cropped{part.Right - part.Left, part.Bottom - part.Top, {}, {},
                       overlay.TextColor, overlay.EffectColor};
  const auto width = static_cast<size_t>(cropped.Width);
  const auto crop = [&](const std::vector<uint8_t>& plane) {
    std::vector<uint8_t> out(width * cropped.Height);
    for (int32_t y = 0; y < cropped.Height; ++y)
      std::memcpy(&out[y * width],
                  &plane[static_cast<size_t>(part.Top + y) * overlay.Width + part.Left], width);
    return out;
  };
  cropped.Alpha = crop(overlay.Alpha);
  // An empty Text plane stays empty, and so still means all text.
  if (!overlay.Text.empty()) cropped.Text = crop(overlay.Text);
  return cropped;
}

void BlendMarkOverlay(TImage& photo, const TMarkOverlay& overlay, uint8_t intensity,
                      int64_t left, int64_t top) {
  // Clips to the rows and columns that land on the photo. For example, top −5 starts at overlay
  // row 5, and a mark 100 wide at left 950 on a 1000-wide photo keeps columns [0, 50).
  const int64_t firstRow = std::max<int64_t>(0, -top);
  const int64_t lastRow = std::min<int64_t>(overlay.Height, photo.Height() - top);
  const auto firstColumn = static_cast<int32_t>(std::max<int64_t>(0, -left));
  const auto lastColumn =
      static_cast<int32_t>(std::min<int64_t>(overlay.Width, photo.Width() - left));
  // Nothing lands on the photo, so it returns before allocating the row buffers.
  if (firstRow >= lastRow || firstColumn >= lastColumn) return;
  const TRunFiller filler(overlay, intensity);
  const auto count = static_cast<size_t>(lastColumn - firstColumn);
  // Row buffers indexed from firstColumn; a mark all of the text colour needs one colour row.
  std::vector<uint8_t> colors(3 * count), alphaBytes(3 * count);
  // With a single colour, the colour row is filled once before the loop; each run reads it at its
  // own offset.
  if (filler.AllText()) filler.TextColors(count, colors.data());
  for (int64_t y = firstRow; y < lastRow; ++y) {
    const auto row = static_cast<int32_t>(y);
    const uint8_t* alpha = &overlay.Alpha[static_cast<size_t>(row) * overlay.Width];
    uint8_t* photoRow = photo.Row(static_cast<int>(top + y)) + 3 * (left + firstColumn);
    // Run bounds are relative to firstColumn, as the buffers are. Pixels outside the runs are not
    // blended and keep the photo's bytes.
    for (auto [begin, end] : OpaqueRuns(alpha + firstColumn, lastColumn - firstColumn, 1)) {
      const size_t at = 3 * static_cast<size_t>(begin);
      filler.Alphas(row, firstColumn + begin, firstColumn + end, &alphaBytes[at]);
      if (!filler.AllText())
        filler.Colors(row, firstColumn + begin, firstColumn + end, &colors[at]);
      BlendBytes(photoRow + at, &colors[at], &alphaBytes[at], 3 * static_cast<size_t>(end - begin));
    }
  }
}

TOverlayStamp::TOverlayStamp(const TMarkOverlay& overlay, uint8_t intensity)
    : Height(overlay.Height) {
  // The filler reads the overlay only while this constructor runs, and the stamp keeps its own
  // planes, so the overlay need not outlive the stamp.
  const TRunFiller filler(overlay, intensity);
  // The stretches first, so each plane is allocated once and written once.
  size_t kept = 0, longest = 0;
  // Height + 1 entries, so row y's stretches are [RowStarts[y], RowStarts[y + 1]); a row with no
  // runs gets an empty range.
  RowStarts.reserve(static_cast<size_t>(Height) + 1);
  for (int32_t y = 0; y < Height; ++y) {
    RowStarts.push_back(Stretches.size());
    const uint8_t* alpha = &overlay.Alpha[static_cast<size_t>(y) * overlay.Width];
    for (const auto& [begin, end] : OpaqueRuns(alpha, overlay.Width, 1)) {
      const auto count = static_cast<size_t>(end - begin);
      // Offsets are in bytes, three per pixel. Stretches of 4 and 2 pixels get alpha offsets 0 and
      // 12, and kept ends at 6. With a single colour, every stretch points at byte 0 of the shared
      // run.
      Stretches.push_back({begin, end, filler.AllText() ? 0 : 3 * kept, 3 * kept});
      kept += count;
      longest = std::max(longest, count);
    }
  }
  RowStarts.push_back(Stretches.size());

  // Left uninitialised because the second pass writes every byte. The stretches tile [0, kept)
  // pixels, and the shared run is as long as the longest stretch.
  Colors = std::make_unique_for_overwrite<uint8_t[]>(3 * (filler.AllText() ? longest : kept));
  AlphaBytes = std::make_unique_for_overwrite<uint8_t[]>(3 * kept);
  if (filler.AllText()) filler.TextColors(longest, Colors.get());
  for (int32_t y = 0; y < Height; ++y)
    for (size_t s = RowStarts[y]; s < RowStarts[y + 1]; ++s) {
      const TStretch& stretch = Stretches[s];
      filler.Alphas(y, stretch.Begin, stretch.End, &AlphaBytes[stretch.Alpha]);
      if (!filler.AllText()) filler.Colors(y, stretch.Begin, stretch.End, &Colors[stretch.Color]);
    }
}

void TOverlayStamp::BlendAt(TImage& photo, int64_t left, int64_t top) const {
  const int64_t firstRow = std::max<int64_t>(0, -top);
  const int64_t lastRow = std::min<int64_t>(Height, photo.Height() - top);
  // The photo's columns in the overlay's.
  const int64_t low = -left, high = static_cast<int64_t>(photo.Width()) - left;
  for (int64_t y = firstRow; y < lastRow; ++y) {
    uint8_t* photoRow = photo.Row(static_cast<int>(top + y));
    for (size_t s = RowStarts[y]; s < RowStarts[y + 1]; ++s) {
      const TStretch& stretch = Stretches[s];
      // Clips each stretch to the photo and skips the same bytes in both planes. Left −3 with
      // stretch [1, 6) gives from 3, skips 6 bytes and starts at photo column 0. In the shared run
      // the skip stays inside it, because to − from never exceeds the stretch.
      const int64_t from = std::max<int64_t>(stretch.Begin, low);
      const int64_t to = std::min<int64_t>(stretch.End, high);
      if (from >= to) continue;
      const size_t skipped = 3 * static_cast<size_t>(from - stretch.Begin);
      BlendBytes(photoRow + 3 * (left + from), &Colors[stretch.Color + skipped],
                 &AlphaBytes[stretch.Alpha + skipped], 3 * static_cast<size_t>(to - from));
    }
  }
}
