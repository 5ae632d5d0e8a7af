// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TImageView: the main window's view of the marked image.
//
// It shows a TImage it does not own (the main window stamps into it and says what changed),
// draws only the part on screen, from the image itself at 100 % and above and from a small
// mipmap of halved copies below, and honours the screen's device pixel ratio: 100 % is one
// image pixel per device pixel.
//
// A QAbstractScrollArea, because it brings the scroll bars, their ranges and the viewport
// that the scroll bars do not cover; the widget has no frame, so the viewport's coordinates
// are the widget's own.

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <span>
#include <vector>

#include "imagelib/Image.h"

class TImageView : public QAbstractScrollArea {
  Q_OBJECT

public:
  explicit TImageView(QWidget* parent = nullptr);

  // The image to show, or nullptr for none. The view keeps the pointer: call SetImage(nullptr)
  // before the image goes away. The zoom stays (a fitted view fits the new image).
  void SetImage(const TImage* image);
  const TImage* Image() const { return Source; }

  // The image's pixels changed inside these rectangles: the reduced copies are brought up to
  // date there and only what is visible of them is repainted. No rectangles, or a new size or
  // pixel format, means everything.
  void ImageChanged(std::span<const TRect> rects = {});

  // Zoom in percent: 100 is one image pixel per device pixel.
  double Zoom() const { return ZoomPercent; }
  // Keeps the image point under anchor (viewport coordinates) where it is; without an anchor,
  // the one at the viewport's centre.
  void SetZoom(double percent);
  void SetZoom(double percent, QPointF anchor);
  // The whole image in the viewport, small images enlarged too. The view stays fitted through
  // resizes until the zoom is set.
  void Fit();
  bool IsFitted() const { return Fitted; }

  // The image pixel at the viewport's top-left corner (0 on an axis where the whole image is
  // in view). SetViewXY scrolls there as far as the scroll range allows.
  int ViewX() const;
  int ViewY() const;
  void SetViewXY(int x, int y);

  // Between the viewport's logical coordinates and image pixels (fractional; the pixel (x, y)
  // covers [x, x + 1) × [y, y + 1)).
  QPointF MapToView(QPointF imagePoint) const;
  QPointF MapToImage(QPointF viewPoint) const;
  QRectF MapToView(const QRectF& imageRect) const;
  QRectF MapToImage(const QRectF& viewRect) const;

  static constexpr double kZoomStep = 1.25;  // one wheel notch, and one step of the zoom keys
  static constexpr double kMinZoom = 1;
  static constexpr double kMaxZoom = 3200;

signals:
  void ZoomChanged(double percent);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  // Device pixels per image pixel.
  double Scale() const { return ZoomPercent / 100.0; }
  double Dpr() const;
  double FitZoom() const;
  void ApplyZoom(double percent, QPointF anchor);
  void UpdateScrollRanges();
  // Where the image's top-left corner lies in viewport device pixels.
  QPointF Origin() const;
  void ForgetCaches();

  // The 24-bit pixels drawn at level 0: the image itself, or its 24-bit copy for 1-bit images.
  const TImage& Base() const;
  void UpdateBase(const TRect& rect);
  // Level k (1 ...) is the image halved k times; built on first use, kept up to date by
  // ImageChanged. Null when there was no memory for it.
  const QImage& Level(int k);
  void UpdateLevel(int k, const TRect& levelRect);
  int LevelCount() const;

  void PaintImage(QPainter& painter, const QRectF& deviceDirty);

  const TImage* Source = nullptr;  // as given, possibly empty
  const TImage* Shown = nullptr;   // Source when it has pixels
  int ShownWidth = 0;
  int ShownHeight = 0;
  TPixelFormat ShownFormat = TPixelFormat::Rgb24;
  TImage Base24;  // only for 1-bit images
  std::vector<QImage> Levels;  // Levels[k - 1]; null until built

  double ZoomPercent = 100;
  double RangesDpr = 1;  // the pixel ratio the scroll ranges were made for
  bool Fitted = false;
  bool Dragging = false;
  QPointF DragLast;
};
