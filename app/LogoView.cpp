// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/LogoView.h"

#include <QPainter>

#include "imagelib/Image.h"

TLogoView::TLogoView(QWidget* parent) : QFrame(parent) {
  setFixedSize(120, 120);
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
}

void TLogoView::ShowImage(const TImage* image) {
  Shown = QImage();
  if (image && !image->IsEmpty()) {
    // The converted copy leaves the caller's image untouched. Because wrapped only borrows rgb's
    // bytes, it is copied or scaled before rgb goes out of scope.
    TImage rgb = *image;
    rgb.ConvertTo24Bit();
    const QImage wrapped(rgb.Data().data(), rgb.Width(), rgb.Height(),
                         static_cast<qsizetype>(rgb.Stride()), QImage::Format_BGR888);
    // Only the view's size is kept, however large the logo file is.
    const QSize room = contentsRect().size() * devicePixelRatioF();
    Shown = wrapped.size().boundedTo(room) == wrapped.size()
                ? wrapped.copy()
                : wrapped.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // With the ratio set, deviceIndependentSize gives logical pixels back, which paintEvent
    // centres in the contents rect.
    Shown.setDevicePixelRatio(devicePixelRatioF());
  }
  update();
}

void TLogoView::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (Shown.isNull()) return;
  QPainter painter(this);
  const QSizeF size = Shown.deviceIndependentSize();
  const QRectF area = contentsRect();
  painter.drawImage(QPointF(area.x() + (area.width() - size.width()) / 2,
                            area.y() + (area.height() - size.height()) / 2),
                    Shown);
}
