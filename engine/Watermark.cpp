// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/Watermark.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/BlendRows.h"
#include "engine/TextMark.h"
#include "imagelib/Resample.h"

namespace {

// Clamps a 64-bit result into the int32 range instead of letting it wrap, so 3,000,000,000 comes
// out as 2,147,483,647 and any value below the int32 minimum comes out as that minimum.
int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Only the low byte counts, so an intensity of 300 gives alpha 44 and 256 gives 0, which stamps
// nothing.
uint8_t AlphaOf(int32_t intensity) { return static_cast<uint8_t>(intensity & 0xFF); }

// rect ∩ (0, 0, width, height); may come out empty.
TRect ClipTo(TRect rect, int width, int height) {
  // Any rectangle reaching past an edge is cut back to it; one lying wholly outside comes back
  // with Right ≤ Left or Bottom ≤ Top, which the callers check through IsEmpty.
  return {std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, width),
          std::min(rect.Bottom, height)};
}

// Rows of overlay pixels onto rows of the photo, with room for up to maxPixels per row.
class TRowBlender {
public:
  // AlphaBytes holds one alpha per byte, three per pixel, so each later Blend call must pass a
  // count no larger than maxPixels.
  TRowBlender(uint8_t alpha, int32_t key, int maxPixels)
      : Alpha(alpha), Key(key), AlphaBytes(static_cast<size_t>(maxPixels) * 3) {}

  // weight, when given, holds one byte per pixel; pixels and photo hold three bytes per pixel,
  // count pixels long.
  void Blend(uint8_t* photo, const uint8_t* pixels, const uint8_t* weight, int count) {
    // Without key or weights every pixel takes the same alpha: no per-pixel pass.
    if (!weight && KeyMatchesNothing(Key)) {
      BlendBytesUniform(photo, pixels, Alpha, static_cast<size_t>(count) * 3);
      return;
    }
    // The key and the per-pixel weights are folded with the shared alpha into one alpha per byte,
    // which BlendBytes then applies byte by byte.
    OverlayAlphaBytes(pixels, weight, count, Alpha, Key, AlphaBytes.data());
    BlendBytes(photo, pixels, AlphaBytes.data(), static_cast<size_t>(count) * 3);
  }

private:
  uint8_t Alpha;
  int32_t Key;
  std::vector<uint8_t> AlphaBytes;
};

// Column x of the fitted logo takes source column trunc(x × (w / nw)); rows likewise.
std::vector<int> NearestSourceIndex(int target, int source) {
  // With target 4 and source 10 the ratio is 2.5, giving source indices 0, 2, 5 and 7; the
  // std::min keeps floating-point rounding from reaching index source.
  const double ratio = static_cast<double>(source) / target;
  std::vector<int> index(static_cast<size_t>(target));
  for (int i = 0; i < target; ++i)
    index[i] = std::min(static_cast<int>(i * ratio), source - 1);
  return index;
}

TRect FittedLogoRect(int photoWidth, int photoHeight, int logoWidth, int logoHeight) {
  int64_t fitWidth, fitHeight;
  // The axis with the smaller photo-to-logo ratio fills the photo. For a 4000 × 3000 photo and a
  // 400 × 100 logo, 3000/100 = 30 beats 4000/400 = 10, so the fit is 4000 × 1000 and the rectangle
  // is (0, 1000, 4000, 2000).
  if (static_cast<double>(photoHeight) / logoHeight >
      static_cast<double>(photoWidth) / logoWidth) {
    fitWidth = photoWidth;
    fitHeight = static_cast<int64_t>(logoHeight) * photoWidth / logoWidth;
  } else {
    fitHeight = photoHeight;
    fitWidth = static_cast<int64_t>(logoWidth) * photoHeight / logoHeight;
  }
  // The bounds guard rounding of the ratio test; they never bind for sizes it decides exactly.
  fitWidth = std::clamp<int64_t>(fitWidth, 1, photoWidth);
  fitHeight = std::clamp<int64_t>(fitHeight, 1, photoHeight);
  // Odd leftover space loses its half pixel to the bottom and right, since the integer division
  // rounds down.
  const auto left = static_cast<int32_t>((photoWidth - fitWidth) / 2);
  const auto top = static_cast<int32_t>((photoHeight - fitHeight) / 2);
  return {left, top, static_cast<int32_t>(left + fitWidth), static_cast<int32_t>(top + fitHeight)};
}

// The logo scaled into rect by nearest neighbour and blended row by row; a scaled source row
// and its alpha are built once and reused for every photo row that repeats it.
void BlendFittedLogo(TImage& photo, const TImage& logo, uint8_t alpha, int32_t key, TRect rect) {
  // The logo's width and height must be positive, because the source-index tables divide by the
  // fitted size and read column and row sourceColumn[x] and sourceRow[y].
  const int fitWidth = rect.Right - rect.Left;
  const int fitHeight = rect.Bottom - rect.Top;
  const std::vector<int> sourceColumn = NearestSourceIndex(fitWidth, logo.Width());
  const std::vector<int> sourceRow = NearestSourceIndex(fitHeight, logo.Height());
  const bool bilevel = logo.PixelFormat() == TPixelFormat::Bit1;
  const size_t rowBytes = static_cast<size_t>(fitWidth) * 3;

  std::vector<uint8_t> pixels(rowBytes);
  std::vector<uint8_t> weight(logo.HasAlpha() ? static_cast<size_t>(fitWidth) : 0);
  const uint8_t* weights = logo.HasAlpha() ? weight.data() : nullptr;
  // With no alpha plane and no key, every pixel takes the same alpha, so no per-byte alpha row and
  // no stretches are built.
  const bool uniform = !weights && KeyMatchesNothing(key);
  std::vector<uint8_t> alphaBytes(uniform ? 0 : rowBytes);
  std::vector<std::pair<size_t, size_t>> stretches;
  int builtRow = -1;
  for (int y = 0; y < fitHeight; ++y) {
    const int sy = sourceRow[y];
    // When the logo is enlarged, consecutive photo rows map to the same source row, and this cache
    // skips rebuilding the scaled pixels, weights and stretches for them.
    if (sy != builtRow) {
      const uint8_t* src = logo.Row(sy);
      for (int x = 0; x < fitWidth; ++x) {
        uint8_t* dst = &pixels[3 * static_cast<size_t>(x)];
        if (bilevel)
          ExpandBilevel(src, sourceColumn[x], 1, dst);
        else
          std::memcpy(dst, src + 3 * static_cast<size_t>(sourceColumn[x]), 3);
      }
      if (weights)
        for (int x = 0; x < fitWidth; ++x) weight[x] = logo.AlphaRow(sy)[sourceColumn[x]];
      if (!uniform) {
        OverlayAlphaBytes(pixels.data(), weights, fitWidth, alpha, key, alphaBytes.data());
        // Only the byte ranges in stretches are blended for the rows built from this source row;
        // bytes outside them keep the photo's values.
        stretches = OpaqueStretches(alphaBytes.data(), fitWidth);
      }
      builtRow = sy;
    }
    uint8_t* dst = photo.Row(rect.Top + y) + 3 * static_cast<size_t>(rect.Left);
    if (uniform)
      BlendBytesUniform(dst, pixels.data(), alpha, rowBytes);
    else
      for (const auto& [begin, end] : stretches)
        BlendBytes(dst + begin, pixels.data() + begin, alphaBytes.data() + begin, end - begin);
  }
}

// One line in the font colour, its coverage as alpha, drawn only where it lands on the photo.
TRect StampPlainText(TImage& photo, const TTextMark& mark, const TResolvedText& resolved) {
  const std::string& text = mark.Text;
  const TTextFont& font = resolved.Font;
  // The whole line is measured and placed, even when only part of it falls on the photo.
  const TTextExtent extent = MeasureText(text, font);
  const TRect rect = PlaceOverlay(photo.Width(), photo.Height(), extent.Width, extent.Height,
                                  mark.Pos, resolved.IndentX, resolved.IndentY);
  const TRect area = ClipTo(rect, photo.Width(), photo.Height());
  // The unclipped placement is returned even when nothing is drawn, so callers still learn where
  // the mark would have gone.
  if (area.IsEmpty() || AlphaOf(mark.Intensity) == 0) return rect;

  // Only the part of the text that lands on the photo is drawn.
  const TRect part{area.Left - rect.Left, area.Top - rect.Top, area.Right - rect.Left,
                   area.Bottom - rect.Top};
  const std::vector<uint8_t> coverage = RasterizeText(text, font, part);
  const int count = area.Right - area.Left;
  std::vector<uint8_t> colorRow(static_cast<size_t>(count) * 3);
  for (int x = 0; x < count; ++x) {
    // The first byte of each pixel takes the BB part of the 0x00BBGGRR colour and the last byte
    // takes RR.
    colorRow[3 * x] = static_cast<uint8_t>(font.Color >> 16);
    colorRow[3 * x + 1] = static_cast<uint8_t>(font.Color >> 8);
    colorRow[3 * x + 2] = static_cast<uint8_t>(font.Color);
  }
  // kNoKey is passed, so no pixel is left out by colour. The coverage row serves as the per-pixel
  // weight, and it has count bytes per row, matching part's width.
  TRowBlender blender(AlphaOf(mark.Intensity), kNoKey, count);
  for (int y = area.Top; y < area.Bottom; ++y)
    blender.Blend(photo.Row(y) + 3 * static_cast<size_t>(area.Left), colorRow.data(),
                  coverage.data() + static_cast<size_t>(y - area.Top) * count, count);
  return rect;
}

// The logo at a grid position with its longer side set to longSide pixels: Lanczos-3 on the
// colours and on the alpha plane alike.
TImage SizedLogo(const TImage& logo, int32_t longSide) {
  const bool wide = logo.Width() >= logo.Height();
  const int32_t longer = wide ? logo.Width() : logo.Height();
  const int32_t shorter = wide ? logo.Height() : logo.Width();
  // A logo of 800 × 200 with longSide 400 is wide, so the other side is round(200 × 400 / 800) =
  // 100, giving 400 × 100. The shorter side never drops below 1.
  const auto other = static_cast<int32_t>(std::max<int64_t>(
      1, std::llround(static_cast<double>(shorter) * longSide / longer)));
  const int32_t width = wide ? longSide : other, height = wide ? other : longSide;
  const bool same = width == logo.Width() && height == logo.Height();
  // Only a 24-bit logo already at the target size is returned as is; a two-colour logo is always
  // resampled, which makes it 24-bit.
  if (same && logo.PixelFormat() == TPixelFormat::Rgb24) return logo;
  return ResampleLanczos3(logo, width, height);
}

}  // namespace

TRect PlaceOverlay(int32_t photoWidth, int32_t photoHeight, int32_t width, int32_t height,
                   int32_t pos, int32_t indentX, int32_t indentY) {
  if (pos < 0 || pos > 8) return {};
  // The arithmetic is done in 64 bits, so an indent plus a size cannot overflow before Saturate
  // clamps the result.
  const int64_t W = photoWidth, H = photoHeight, w = width, h = height;
  int64_t left, right, top, bottom;
  // pos % 3 picks the column and pos / 3 the row. For example, 5 is the right column of the middle
  // row.
  switch (pos % 3) {
    case 0: left = indentX, right = indentX + w; break;
    case 1: left = W / 2 - w / 2, right = W / 2 + w / 2; break;
    default: left = W - indentX - w, right = W - indentX; break;
  }
  switch (pos / 3) {
    case 0: top = indentY, bottom = indentY + h; break;
    case 1: top = H / 2 - h / 2, bottom = H / 2 + h / 2; break;
    default: top = H - indentY - h, bottom = H - indentY; break;
  }
  return {Saturate(left), Saturate(top), Saturate(right), Saturate(bottom)};
}

void BlendOverlay(TImage& photo, const TImage& overlay, int32_t intensity, int32_t key,
                  TRect rect) {
  // The conversion comes before the early return, so the rows written below are always three bytes
  // per pixel.
  photo.ConvertTo24Bit();
  const uint8_t alpha = AlphaOf(intensity);
  // Stamped: rect within the photo, and within the overlay placed at rect's corner.
  TRect area = ClipTo(rect, photo.Width(), photo.Height());
  // The area is also trimmed to the overlay's own extent, with the sum done in 64 bits so that
  // rect.Left + width cannot overflow.
  area.Right = static_cast<int32_t>(std::min<int64_t>(
      area.Right, static_cast<int64_t>(rect.Left) + overlay.Width()));
  area.Bottom = static_cast<int32_t>(std::min<int64_t>(
      area.Bottom, static_cast<int64_t>(rect.Top) + overlay.Height()));
  if (area.IsEmpty() || alpha == 0) return;

  const int count = area.Right - area.Left;
  // firstColumn is positive when the rectangle starts left of the photo, so the overlay is read
  // from the first column that lands on it. oy is never negative, because area.Top ≥ rect.Top.
  const int firstColumn = area.Left - rect.Left;
  const bool bilevel = overlay.PixelFormat() == TPixelFormat::Bit1;
  // A two-colour overlay is expanded into this buffer one row at a time; 24-bit rows are read in
  // place.
  std::vector<uint8_t> expanded(bilevel ? static_cast<size_t>(count) * 3 : 0);
  TRowBlender blender(alpha, key, count);
  for (int y = area.Top; y < area.Bottom; ++y) {
    const int oy = y - rect.Top;
    const uint8_t* pixels;
    if (bilevel) {
      ExpandBilevel(overlay.Row(oy), firstColumn, count, expanded.data());
      pixels = expanded.data();
    } else {
      pixels = overlay.Row(oy) + 3 * static_cast<size_t>(firstColumn);
    }
    const uint8_t* weight = overlay.HasAlpha() ? overlay.AlphaRow(oy) + firstColumn : nullptr;
    blender.Blend(photo.Row(y) + 3 * static_cast<size_t>(area.Left), pixels, weight, count);
  }
}

int32_t RelativeToPhoto(int32_t tenthsOfPercent, int32_t photoWidth, int32_t photoHeight) {
  const double shorter = std::min(photoWidth, photoHeight);
  // With 25 tenths of a percent on a 3000 × 2000 photo, 25 × 2000 / 1000 gives 50 pixels. A
  // negative input gives a negative result.
  return Saturate(std::llround(tenthsOfPercent * shorter / 1000));
}

TRect StampText(TImage& photo, const TTextMark& mark) {
  photo.ConvertTo24Bit();
  if (mark.Text.empty()) return {};
  const TResolvedText resolved = ResolveTextMark(mark, photo.Width(), photo.Height());
  // Tiling takes precedence over both single-mark paths, which is why Pos is ignored for tiled
  // text.
  if (mark.Tile) return StampTiledText(photo, mark, resolved);
  if (IsPlainText(resolved)) return StampPlainText(photo, mark, resolved);
  return StampStyledText(photo, mark, resolved);
}

std::optional<TRect> StampLogo(TImage& photo, const TLogoMark& mark) {
  if (!mark.Logo || mark.Logo->IsEmpty()) return std::nullopt;
  const int32_t key = mark.Transparent ? kWhiteKey : kNoKey;
  if (mark.Pos == kPosFitted) {
    const TImage& logo = *mark.Logo;
    // A fitted logo is only ever enlarged, so a logo larger than the photo on either side is
    // rejected before any conversion.
    if (photo.Width() < logo.Width() || photo.Height() < logo.Height()) return std::nullopt;
    photo.ConvertTo24Bit();
    const TRect rect = FittedLogoRect(photo.Width(), photo.Height(), logo.Width(), logo.Height());
    const uint8_t alpha = AlphaOf(mark.Intensity);
    // With alpha 0 the photo is still converted and the rectangle is returned, but nothing is
    // blended.
    if (alpha != 0) BlendFittedLogo(photo, logo, alpha, key, rect);
    return rect;
  }
  TImage sized;
  const TImage* logo = mark.Logo;
  int32_t indentX = mark.IndentX, indentY = mark.IndentY;
  if (mark.RelSize > 0) {
    const int32_t longSide = RelativeToPhoto(mark.RelSize, photo.Width(), photo.Height());
    // Too large for the photo either way: nothing is resampled only to be left out.
    if (longSide < 1 || longSide > std::max(photo.Width(), photo.Height())) return std::nullopt;
    sized = SizedLogo(*logo, longSide);
    // logo then points at the local sized image, which lives until this function returns.
    logo = &sized;
    indentX = RelativeToPhoto(mark.IndentX, photo.Width(), photo.Height());
    indentY = RelativeToPhoto(mark.IndentY, photo.Width(), photo.Height());
  }
  if (photo.Width() < logo->Width() || photo.Height() < logo->Height()) return std::nullopt;
  const TRect rect = PlaceOverlay(photo.Width(), photo.Height(), logo->Width(), logo->Height(),
                                  mark.Pos, indentX, indentY);
  BlendOverlay(photo, *logo, mark.Intensity, key, rect);
  return rect;
}

void SetExifFields(TIOParams& params, const std::string& copyright, const std::string& software,
                   bool overwrite, const std::string& comment) {
  // A copyright stated only in XMP or IPTC is the file's copyright all the same.
  if (!copyright.empty() && (overwrite || !params.HasCopyright())) params.SetCopyright(copyright);
  // The software name is set only when the file names none; overwrite has no effect on it.
  if (!software.empty() && params.Software().empty()) params.SetSoftware(software);
  if (!comment.empty()) params.SetXPComment(comment);
}

void SetRightsFields(TIOParams& params, const TIOParams::TRights& rights, bool overwrite) {
  // Starting from the file's own rights lets members that were not given keep the file's values.
  TIOParams::TRights merged = params.Rights();
  const auto take = [overwrite](std::string& into, const std::string& given) {
    // With overwrite off, a file Creator "A" stays when "B" is given, while an empty file Credit
    // takes any non-empty given value.
    if (!given.empty() && (overwrite || into.empty())) into = given;
  };
  take(merged.Creator, rights.Creator);
  take(merged.Credit, rights.Credit);
  take(merged.WebStatement, rights.WebStatement);
  take(merged.Licensor, rights.Licensor);
  take(merged.LicensorUrl, rights.LicensorUrl);
  take(merged.UsageTerms, rights.UsageTerms);
  take(merged.DataMining, rights.DataMining);
  params.SetRights(std::move(merged));
}
