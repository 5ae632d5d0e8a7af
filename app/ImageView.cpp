// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ImageView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rows and columns read beyond the visible part, so smooth scaling of a part blends with its
// real neighbours, not with a copy of its own edge.
constexpr int kSmoothMargin = 2;

int CeilHalf(int v) { return (v + 1) / 2; }

// Level k straight from the 24-bit image: each level pixel is the mean of the 2^k x 2^k block
// it stands for (fewer at the right and bottom edges). Made from the image rather than from the
// level below, a fitted view builds only the one level it draws, and a changed rectangle
// updates each built level by itself. The block's rows are summed first over whole runs of
// bytes, which the compiler turns into vector code.
void ReduceBgr(const TImage& src, int k, uint8_t* dstBits, qsizetype dstStride, const TRect& lr) {
  const int f = 1 << k;
  const int firstColumn = lr.Left * f;
  const int columns = std::min(lr.Right * f, src.Width()) - firstColumn;
  if (columns <= 0) return;
  const int bytes = 3 * columns;
  // Sixteen bits hold the sum of up to 257 rows; deeper levels sum their rows in steps.
  const int rowsPerPass = std::min(f, 256);
  std::vector<uint32_t> sums(static_cast<size_t>(bytes));
  std::vector<uint16_t> pass(static_cast<size_t>(bytes));
  for (int ly = lr.Top; ly < lr.Bottom; ++ly) {
    const int top = ly * f;
    const int rows = std::min(top + f, src.Height()) - top;
    if (rows <= 0) break;
    std::fill(sums.begin(), sums.end(), 0u);
    for (int first = top; first < top + rows; first += rowsPerPass) {
      uint16_t* __restrict acc = pass.data();
      std::fill(pass.begin(), pass.end(), uint16_t{0});
      for (int y = first; y < std::min(first + rowsPerPass, top + rows); ++y) {
        const uint8_t* __restrict row = src.Row(y) + 3 * static_cast<size_t>(firstColumn);
        for (int i = 0; i < bytes; ++i) acc[i] = static_cast<uint16_t>(acc[i] + row[i]);
      }
      for (int i = 0; i < bytes; ++i) sums[i] += acc[i];
    }
    const uint32_t* sum = sums.data();
    auto* out = reinterpret_cast<uint32_t*>(dstBits + ly * dstStride);
    // Whole blocks divide by a power of two; the right and bottom edges by what they hold.
    const bool fullRows = rows == f;
    const int shift = 2 * k;
    for (int lx = lr.Left; lx < lr.Right; ++lx) {
      const int c0 = lx * f - firstColumn;
      const int c1 = std::min(c0 + f, columns);
      uint32_t blue = 0, green = 0, red = 0;
      for (const uint32_t* p = sum + 3 * c0; p < sum + 3 * c1; p += 3) {
        blue += p[0];
        green += p[1];
        red += p[2];
      }
      if (fullRows && c1 - c0 == f) {
        const uint32_t half = (1u << shift) >> 1;
        out[lx] = 0xFF000000u | ((red + half) >> shift) << 16 | ((green + half) >> shift) << 8 |
                  ((blue + half) >> shift);
      } else {
        const uint32_t n = static_cast<uint32_t>((c1 - c0) * rows);
        out[lx] = 0xFF000000u | ((red + n / 2) / n) << 16 | ((green + n / 2) / n) << 8 |
                  ((blue + n / 2) / n);
      }
    }
  }
}

TRect Intersect(const TRect& a, const TRect& b) {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
}

}  // namespace

TImageView::TImageView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setCursor(Qt::OpenHandCursor);
}

double TImageView::Dpr() const { return viewport()->devicePixelRatioF(); }

void TImageView::SetImage(const TImage* image) {
  Source = image;
  Shown = image && !image->IsEmpty() ? image : nullptr;
  ShownWidth = Shown ? Shown->Width() : 0;
  ShownHeight = Shown ? Shown->Height() : 0;
  ShownFormat = Shown ? Shown->PixelFormat() : TPixelFormat::Rgb24;
  ForgetCaches();
  if (Fitted)
    ApplyZoom(FitZoom(), QPointF());
  else
    UpdateScrollRanges();
  SetViewXY(0, 0);
  viewport()->update();
}

void TImageView::ImageChanged(std::span<const TRect> rects) {
  if (!Source) return;
  const bool sameShape = Shown && Source->Width() == ShownWidth &&
                         Source->Height() == ShownHeight && Source->PixelFormat() == ShownFormat;
  if (!sameShape || Source->IsEmpty()) {
    SetImage(Source);
    return;
  }
  if (rects.empty()) {
    ForgetCaches();
    viewport()->update();
    return;
  }
  const TRect whole{0, 0, ShownWidth, ShownHeight};
  for (const TRect& rect : rects) {
    TRect changed = Intersect(rect, whole);
    if (changed.IsEmpty()) continue;
    UpdateBase(changed);
    // Every level that was built gets the blocks the rectangle touches.
    TRect lr = changed;
    for (int k = 1; k <= static_cast<int>(Levels.size()); ++k) {
      lr = {lr.Left / 2, lr.Top / 2, CeilHalf(lr.Right), CeilHalf(lr.Bottom)};
      if (!Levels[k - 1].isNull()) UpdateLevel(k, lr);
    }
    const QRectF viewRect = MapToView(QRectF(changed.Left, changed.Top, changed.Right - changed.Left,
                                             changed.Bottom - changed.Top));
    // Smooth scaling spreads a changed pixel a little into its neighbours.
    viewport()->update(viewRect.toAlignedRect().adjusted(-2, -2, 2, 2));
  }
}

void TImageView::SetZoom(double percent) {
  SetZoom(percent, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void TImageView::SetZoom(double percent, QPointF anchor) {
  Fitted = false;
  ApplyZoom(percent, anchor);
}

void TImageView::Fit() {
  Fitted = true;
  if (Shown) ApplyZoom(FitZoom(), QPointF());
}

double TImageView::FitZoom() const {
  if (!Shown) return ZoomPercent;
  // As if there were no scroll bars: a fitted image needs none.
  const QSize area = maximumViewportSize();
  const double d = Dpr();
  const double fit = std::min(area.width() * d / ShownWidth, area.height() * d / ShownHeight);
  return fit > 0 ? fit * 100 : ZoomPercent;
}

void TImageView::ApplyZoom(double percent, QPointF anchor) {
  if (!std::isfinite(percent) || percent <= 0) return;
  const double fit = Shown ? FitZoom() : kMinZoom;
  percent = std::clamp(percent, std::min(kMinZoom, fit), std::max(kMaxZoom, fit));
  const QPointF imagePoint = MapToImage(anchor);
  const bool changed = percent != ZoomPercent;
  ZoomPercent = percent;
  UpdateScrollRanges();
  // Scroll so that imagePoint lands on the anchor again; the scroll bars clamp.
  const double d = Dpr();
  const double s = Scale();
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(imagePoint.x() * s - anchor.x() * d)));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(imagePoint.y() * s - anchor.y() * d)));
  viewport()->update();
  if (changed) emit ZoomChanged(ZoomPercent);
}

void TImageView::UpdateScrollRanges() {
  RangesDpr = Dpr();
  const double s = Scale();
  const double d = RangesDpr;
  const QSizeF port(viewport()->width() * d, viewport()->height() * d);
  const QSizeF content(ShownWidth * s, ShownHeight * s);
  const auto range = [](double content, double port) {
    return static_cast<int>(std::max(0.0, std::ceil(content - port - 1e-6)));
  };
  // Content that fits the viewport without scroll bars needs none, even while they are shown.
  const QSize whole = maximumViewportSize();
  const bool fitsWhole = range(content.width(), whole.width() * d) == 0 &&
                         range(content.height(), whole.height() * d) == 0;
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  h->setRange(0, fitsWhole ? 0 : range(content.width(), port.width()));
  v->setRange(0, fitsWhole ? 0 : range(content.height(), port.height()));
  h->setPageStep(std::max(1, static_cast<int>(port.width())));
  v->setPageStep(std::max(1, static_cast<int>(port.height())));
  h->setSingleStep(std::max(1, static_cast<int>(port.width() / 20)));
  v->setSingleStep(std::max(1, static_cast<int>(port.height() / 20)));
}

QPointF TImageView::Origin() const {
  const double d = Dpr();
  const double s = Scale();
  // Scroll bars count device pixels; an image smaller than the viewport sits in its centre,
  // on whole device pixels so 1:1 stays sharp.
  const auto axis = [](const QScrollBar* bar, double content, double port) {
    if (bar->maximum() > 0) return -static_cast<double>(bar->value());
    return std::floor((port - content) / 2);
  };
  return {axis(horizontalScrollBar(), ShownWidth * s, viewport()->width() * d),
          axis(verticalScrollBar(), ShownHeight * s, viewport()->height() * d)};
}

int TImageView::ViewX() const {
  if (!Shown || horizontalScrollBar()->maximum() == 0) return 0;
  const double s = Scale();
  const int v = horizontalScrollBar()->value();
  // Magnified: the pixel under the first device pixel's centre; reduced: the nearest pixel
  // edge, so scrolling to x gives x back at any zoom.
  const double x = s >= 1 ? std::floor((v + 0.5) / s) : std::round(v / s);
  return std::clamp(static_cast<int>(x), 0, ShownWidth - 1);
}

int TImageView::ViewY() const {
  if (!Shown || verticalScrollBar()->maximum() == 0) return 0;
  const double s = Scale();
  const int v = verticalScrollBar()->value();
  const double y = s >= 1 ? std::floor((v + 0.5) / s) : std::round(v / s);
  return std::clamp(static_cast<int>(y), 0, ShownHeight - 1);
}

void TImageView::SetViewXY(int x, int y) {
  const double s = Scale();
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(x * s)));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(y * s)));
}

QPointF TImageView::MapToView(QPointF imagePoint) const {
  return (Origin() + imagePoint * Scale()) / Dpr();
}

QPointF TImageView::MapToImage(QPointF viewPoint) const {
  return (viewPoint * Dpr() - Origin()) / Scale();
}

QRectF TImageView::MapToView(const QRectF& imageRect) const {
  return {MapToView(imageRect.topLeft()), MapToView(imageRect.bottomRight())};
}

QRectF TImageView::MapToImage(const QRectF& viewRect) const {
  return {MapToImage(viewRect.topLeft()), MapToImage(viewRect.bottomRight())};
}

void TImageView::ForgetCaches() {
  Levels.assign(Shown ? LevelCount() : 0, QImage());
  Base24 = TImage();
  if (Shown && Shown->PixelFormat() == TPixelFormat::Bit1) {
    Base24 = *Shown;
    Base24.RemoveAlpha();
    Base24.ConvertTo24Bit();
  }
}

const TImage& TImageView::Base() const {
  return Shown->PixelFormat() == TPixelFormat::Bit1 ? Base24 : *Shown;
}

void TImageView::UpdateBase(const TRect& rect) {
  if (Shown->PixelFormat() == TPixelFormat::Bit1) Base24.CopyRect(*Shown, rect, rect.Left, rect.Top);
}

int TImageView::LevelCount() const {
  int count = 0;
  for (int w = ShownWidth, h = ShownHeight; w > 1 || h > 1; w = CeilHalf(w), h = CeilHalf(h))
    ++count;
  return count;
}

const QImage& TImageView::Level(int k) {
  QImage& level = Levels[k - 1];
  if (level.isNull()) {
    int width = ShownWidth;
    int height = ShownHeight;
    for (int i = 0; i < k; ++i) width = CeilHalf(width), height = CeilHalf(height);
    level = QImage(width, height, QImage::Format_RGB32);
    if (!level.isNull()) UpdateLevel(k, {0, 0, width, height});
  }
  return level;
}

void TImageView::UpdateLevel(int k, const TRect& levelRect) {
  QImage& level = Levels[k - 1];
  ReduceBgr(Base(), k, level.bits(), level.bytesPerLine(), levelRect);
}

void TImageView::paintEvent(QPaintEvent* event) {
  if (Shown && Dpr() != RangesDpr) {
    // The window moved to a screen of another pixel ratio.
    if (Fitted)
      ApplyZoom(FitZoom(), QPointF());
    else
      UpdateScrollRanges();
  }
  QPainter painter(viewport());
  const QRect dirty = event->rect();
  const QColor background = viewport()->palette().color(QPalette::Window);
  if (!Shown) {
    painter.fillRect(dirty, background);
    return;
  }
  const double d = Dpr();
  const QRectF imageDevice(Origin(), QSizeF(ShownWidth * Scale(), ShownHeight * Scale()));
  const QRectF imageLogical(imageDevice.topLeft() / d, imageDevice.size() / d);
  // The part of the dirty rect that the image covers whole needs no background.
  const QRect inner(QPoint(static_cast<int>(std::ceil(imageLogical.left())),
                           static_cast<int>(std::ceil(imageLogical.top()))),
                    QPoint(static_cast<int>(std::floor(imageLogical.right())) - 1,
                           static_cast<int>(std::floor(imageLogical.bottom())) - 1));
  for (const QRect& r : QRegion(dirty).subtracted(QRegion(inner))) painter.fillRect(r, background);

  // From here on one unit is one device pixel.
  painter.scale(1 / d, 1 / d);
  const QRectF dirtyDevice(dirty.x() * d, dirty.y() * d, dirty.width() * d, dirty.height() * d);
  const QRectF visible = dirtyDevice.intersected(imageDevice);
  if (visible.isEmpty()) return;
  painter.setClipRect(visible);
  PaintImage(painter, visible);
}

void TImageView::PaintImage(QPainter& painter, const QRectF& visible) {
  const QPointF origin = Origin();
  const double s = Scale();
  const int x0 = std::max(0, static_cast<int>(std::floor((visible.left() - origin.x()) / s)));
  const int y0 = std::max(0, static_cast<int>(std::floor((visible.top() - origin.y()) / s)));
  const int x1 = std::min(ShownWidth, static_cast<int>(std::ceil((visible.right() - origin.x()) / s)));
  const int y1 = std::min(ShownHeight, static_cast<int>(std::ceil((visible.bottom() - origin.y()) / s)));
  if (x1 <= x0 || y1 <= y0) return;

  // The reduced copy just above the needed scale: level k is 1 / 2^k of the image.
  int k = s >= 1 ? 0 : static_cast<int>(std::floor(std::log2(1 / s) + 1e-9));
  k = std::min(k, static_cast<int>(Levels.size()));
  // Without memory for the reduced copy, the image itself serves, only slower.
  if (k > 0 && Level(k).isNull()) k = 0;
  const bool smooth = s < 1;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  const int margin = smooth ? kSmoothMargin : 0;

  if (k == 0) {
    // The image's own rows, wrapped without a copy; whole rows, so the wrapper never reaches
    // past the last byte of the image.
    const TImage& base = Base();
    const int top = std::max(0, y0 - margin);
    const int bottom = std::min(ShownHeight, y1 + margin);
    const int left = std::max(0, x0 - margin);
    const int right = std::min(ShownWidth, x1 + margin);
    const QImage rows(base.Row(top), ShownWidth, bottom - top,
                      static_cast<qsizetype>(base.Stride()), QImage::Format_BGR888);
    painter.drawImage(QRectF(origin.x() + left * s, origin.y() + top * s, (right - left) * s,
                             (bottom - top) * s),
                      rows, QRectF(left, 0, right - left, bottom - top));
    return;
  }
  const QImage& level = Level(k);
  const int f = 1 << k;
  const int left = std::max(0, x0 / f - margin);
  const int top = std::max(0, y0 / f - margin);
  const int right = std::min(level.width(), (x1 + f - 1) / f + margin);
  const int bottom = std::min(level.height(), (y1 + f - 1) / f + margin);
  const double step = f * s;  // device pixels per level pixel
  painter.drawImage(QRectF(origin.x() + left * step, origin.y() + top * step, (right - left) * step,
                           (bottom - top) * step),
                    level, QRectF(left, top, right - left, bottom - top));
}

void TImageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (Fitted && Shown)
    ApplyZoom(FitZoom(), QPointF());
  else
    UpdateScrollRanges();
}

void TImageView::scrollContentsBy(int, int) { viewport()->update(); }

void TImageView::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (!Shown || delta == 0) {
    event->ignore();
    return;
  }
  SetZoom(ZoomPercent * std::pow(kZoomStep, delta / 120.0), event->position());
  event->accept();
}

void TImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  Dragging = true;
  DragLast = event->position();
  viewport()->setCursor(Qt::ClosedHandCursor);
  event->accept();
}

void TImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!Dragging) {
    event->ignore();
    return;
  }
  const QPointF delta = (event->position() - DragLast) * Dpr();
  DragLast = event->position();
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() - static_cast<int>(std::lround(delta.x())));
  verticalScrollBar()->setValue(verticalScrollBar()->value() - static_cast<int>(std::lround(delta.y())));
  event->accept();
}

void TImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !Dragging) {
    event->ignore();
    return;
  }
  Dragging = false;
  viewport()->setCursor(Qt::OpenHandCursor);
  event->accept();
}
