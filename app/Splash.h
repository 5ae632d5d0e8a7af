// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TSplashForm: the start-up picture with a progress bar. It waits until every window exists
// (progress 100), then fades out over the main window one step per 10 ms tick; a click hides it
// at once.

#include <QTimer>
#include <QWidget>

class QPainter;

class TSplashForm : public QWidget {
  Q_OBJECT
public:
  explicit TSplashForm(QWidget* parent = nullptr);

  void SetProgress(int position);
  int Progress() const { return Position; }
  // 255 opaque down to 0, when the window is hidden.
  int Opacity() const { return Alpha; }
  // One tick of the 10 ms timer.
  void TimerTimer();
  QTimer Timer;

protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  void ImageClick();
  void DrawWords(QPainter& p);
  void DrawBar(QPainter& p) const;

  int Position = 0;
  int Alpha = 255;
};
