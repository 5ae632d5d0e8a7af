// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/TextMark.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "engine/MarkOverlay.h"

namespace {

TRect Intersect(TRect a, TRect b) {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
}

TRect Grow(TRect rect, int32_t by) {
  return {rect.Left - by, rect.Top - by, rect.Right + by, rect.Bottom + by};
}

TRect Moved(TRect rect, int32_t dx, int32_t dy) {
  return {rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy};
}

uint8_t AlphaOf(int32_t intensity) { return static_cast<uint8_t>(intensity & 0xFF); }

// Where the parts of the mark lie in its overlay box: the line's turned box, with the effects'
// margins around it.
struct TMarkLayout {
  TTextExtent Text;    // the line as written
  TTextExtent Turned;  // its box turned about its centre
  TEffectMargins Margins;
  int32_t Width = 0;   // the overlay box
  int32_t Height = 0;
};

TMarkLayout LayOutMark(const std::string& text, const TResolvedText& resolved) {
  TMarkLayout layout;
  layout.Text = MeasureText(text, resolved.Font);
  layout.Turned = RotatedExtent(layout.Text, resolved.Angle);
  layout.Margins = MarginsOf(resolved.Effects);
  layout.Width = layout.Turned.Width + layout.Margins.Left + layout.Margins.Right;
  layout.Height = layout.Turned.Height + layout.Margins.Top + layout.Margins.Bottom;
  return layout;
}

// The staggered grid of a tiled mark, laid in the mark's own turned frame: marks Pitch apart
// along the text, rows RowPitch apart across it, every other row shifted by half a pitch, and
// one mark centred on the photo's centre.
struct TTileGrid {
  double Pitch = 1;
  double RowPitch = 1;
  int32_t Angle = 0;
  double CentreX = 0;  // the text box's centre in the overlay box
  double CentreY = 0;
  int32_t Width = 0;   // the overlay box
  int32_t Height = 0;
};

TTileGrid TileGridOf(const TMarkLayout& layout, int32_t outline, int32_t angle, int32_t gap) {
  TTileGrid grid;
  const double width = layout.Text.Width + 2.0 * outline;
  const double height = layout.Text.Height + 2.0 * outline;
  grid.Pitch = std::max(1.0, width * (1 + std::clamp(gap, 0, 1000) / 100.0));
  // A clear line as high as the mark between two rows: as much air across as a gap of 100
  // along, and rows far enough apart that a shadow never reaches the next.
  grid.RowPitch = std::max(1.0, 2 * height);
  grid.Angle = angle;
  grid.CentreX = layout.Margins.Left + layout.Turned.Width / 2.0;
  grid.CentreY = layout.Margins.Top + layout.Turned.Height / 2.0;
  grid.Width = layout.Width;
  grid.Height = layout.Height;
  return grid;
}

// Calls visit(left, top) for the top-left corner of every overlay box of the grid that
// reaches into the photo.
void ForEachTile(int32_t photoWidth, int32_t photoHeight, const TTileGrid& grid,
                 const std::function<void(int64_t, int64_t)>& visit) {
  // Counter-clockwise on a photo whose y runs down: along the text is (cos, -sin), down its
  // rows (sin, cos).
  const double radians = grid.Angle * std::numbers::pi / 180;
  const double ux = std::cos(radians), uy = -std::sin(radians);
  const double vx = -uy, vy = ux;
  // Every mark that can reach the photo has its centre within this of the photo's centre.
  const double reach =
      std::hypot(photoWidth, photoHeight) / 2 + std::hypot(grid.Width, grid.Height);
  const auto rows = static_cast<int64_t>(std::ceil(reach / grid.RowPitch));
  const auto columns = static_cast<int64_t>(std::ceil(reach / grid.Pitch)) + 1;
  for (int64_t j = -rows; j <= rows; ++j) {
    const double stagger = (j % 2 != 0) ? 0.5 : 0.0;
    for (int64_t k = -columns; k <= columns; ++k) {
      const double along = (k + stagger) * grid.Pitch, across = j * grid.RowPitch;
      const int64_t left =
          std::llround(photoWidth / 2.0 + along * ux + across * vx - grid.CentreX);
      const int64_t top = std::llround(photoHeight / 2.0 + along * uy + across * vy - grid.CentreY);
      if (left < photoWidth && top < photoHeight && left + grid.Width > 0 &&
          top + grid.Height > 0)
        visit(left, top);
    }
  }
}

// The glyph coverage of the rectangle work of the overlay box; clear outside the text's box.
std::vector<uint8_t> CoverageOf(const std::string& text, const TResolvedText& resolved,
                                const TMarkLayout& layout, TRect work) {
  const int32_t width = work.Right - work.Left, height = work.Bottom - work.Top;
  std::vector<uint8_t> coverage(static_cast<size_t>(width) * height, 0);
  const TRect textBox{layout.Margins.Left, layout.Margins.Top,
                      layout.Margins.Left + layout.Turned.Width,
                      layout.Margins.Top + layout.Turned.Height};
  const TRect inked = Intersect(work, textBox);
  if (inked.IsEmpty()) return coverage;
  RasterizeTextInto(text, resolved.Font, Moved(inked, -textBox.Left, -textBox.Top),
                    resolved.Angle,
                    &coverage[static_cast<size_t>(inked.Top - work.Top) * width +
                              (inked.Left - work.Left)],
                    static_cast<size_t>(width));
  return coverage;
}

// The overlay of the rectangle region of the mark's box. A pixel's outline and shadow depend on
// glyphs up to the widest margin away, so the glyphs are drawn that much beyond the region.
TMarkOverlay RenderMark(const std::string& text, const TResolvedText& resolved,
                        const TMarkLayout& layout, TRect region) {
  const TEffectMargins& m = layout.Margins;
  const int32_t reach = std::max({m.Left, m.Top, m.Right, m.Bottom});
  const TRect work = Intersect(Grow(region, reach), {0, 0, layout.Width, layout.Height});
  const int32_t width = work.Right - work.Left, height = work.Bottom - work.Top;
  CheckImageSize(width, height);
  TMarkOverlay whole = ComposeTextEffects(CoverageOf(text, resolved, layout, work), width, height,
                                          resolved.Effects);
  if (work == region) return whole;
  return CropOverlay(whole, Moved(region, -work.Left, -work.Top));
}

}  // namespace

TResolvedText ResolveTextMark(const TTextMark& mark, int32_t photoWidth, int32_t photoHeight) {
  TResolvedText resolved{mark.Font, mark.IndentX, mark.IndentY, {},
                         std::clamp(mark.Angle, -90, 90)};
  if (mark.RelSize > 0) {
    resolved.Font.PixelSize = std::clamp(RelativeToPhoto(mark.RelSize, photoWidth, photoHeight),
                                         1, kMaxFontPixels);
    resolved.IndentX = RelativeToPhoto(mark.IndentX, photoWidth, photoHeight);
    resolved.IndentY = RelativeToPhoto(mark.IndentY, photoWidth, photoHeight);
  }
  const int32_t pixels = TextPixelHeight(resolved.Font);
  TTextEffects& effects = resolved.Effects;
  effects.TextColor = static_cast<uint32_t>(mark.Font.Color) & 0xFFFFFF;
  effects.EffectColor = static_cast<uint32_t>(mark.OutlineColor) & 0xFFFFFF;
  // The outline's width is set at the point size and grows and shrinks with the text, never
  // wider than the largest text is high (which keeps its distances within 16 bits).
  const int64_t outline = std::clamp(mark.Outline, 0, 20);
  if (outline > 0)
    effects.Outline = static_cast<int32_t>(std::clamp<int64_t>(
        std::llround(static_cast<double>(outline) * pixels / FontPixelHeight(mark.Font.Size)), 1,
        kMaxFontPixels));
  effects.Shadow = mark.Shadow;
  if (effects.Shadow) effects = ShadowFor(effects, pixels);
  return resolved;
}

bool IsPlainText(const TResolvedText& resolved) {
  return resolved.Effects.Outline == 0 && !resolved.Effects.Shadow && resolved.Angle == 0;
}

TRect StampStyledText(TImage& photo, const TTextMark& mark, const TResolvedText& resolved) {
  const TMarkLayout layout = LayOutMark(mark.Text, resolved);
  const TRect rect = PlaceOverlay(photo.Width(), photo.Height(), layout.Width, layout.Height,
                                  mark.Pos, resolved.IndentX, resolved.IndentY);
  const TRect area = Intersect(rect, {0, 0, photo.Width(), photo.Height()});
  if (area.IsEmpty() || AlphaOf(mark.Intensity) == 0) return rect;
  BlendMarkOverlay(photo,
                   RenderMark(mark.Text, resolved, layout, Moved(area, -rect.Left, -rect.Top)),
                   AlphaOf(mark.Intensity), area.Left, area.Top);
  return rect;
}

TRect StampTiledText(TImage& photo, const TTextMark& mark, const TResolvedText& resolved) {
  const TRect whole{0, 0, photo.Width(), photo.Height()};
  if (AlphaOf(mark.Intensity) == 0) return whole;
  const TMarkLayout layout = LayOutMark(mark.Text, resolved);
  const TTileGrid grid =
      TileGridOf(layout, resolved.Effects.Outline, resolved.Angle, mark.TileGap);
  // Only the parts of the box that land on the photo somewhere are drawn.
  TRect needed{layout.Width, layout.Height, 0, 0};
  ForEachTile(photo.Width(), photo.Height(), grid, [&](int64_t left, int64_t top) {
    const TRect on{static_cast<int32_t>(std::max<int64_t>(0, -left)),
                   static_cast<int32_t>(std::max<int64_t>(0, -top)),
                   static_cast<int32_t>(std::min<int64_t>(layout.Width, photo.Width() - left)),
                   static_cast<int32_t>(std::min<int64_t>(layout.Height, photo.Height() - top))};
    needed = {std::min(needed.Left, on.Left), std::min(needed.Top, on.Top),
              std::max(needed.Right, on.Right), std::max(needed.Bottom, on.Bottom)};
  });
  if (needed.IsEmpty()) return whole;
  const TOverlayStamp stamp(RenderMark(mark.Text, resolved, layout, needed),
                            AlphaOf(mark.Intensity));
  ForEachTile(photo.Width(), photo.Height(), grid, [&](int64_t left, int64_t top) {
    stamp.BlendAt(photo, left + needed.Left, top + needed.Top);
  });
  return whole;
}
