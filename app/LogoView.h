// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TLogoView: the logo page's 120 x 120 view. It holds nothing of its own: it shows the logo the
// main window keeps, scaled down to fit, or its background when there is none.

#include <QFrame>
#include <QImage>

class TImage;

class TLogoView : public QFrame {
  Q_OBJECT
public:
  explicit TLogoView(QWidget* parent = nullptr);
  // Shows image (nullptr or an empty image: the background). Copies what it draws.
  void ShowImage(const TImage* image);
  bool IsEmpty() const { return Shown.isNull(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QImage Shown;
};
