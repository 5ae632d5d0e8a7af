// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Splash.h"

#include "app/Credits.h"
#include "app/Prompts.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ProgressBar(new QProgressBar(this)) {
  setObjectName(QStringLiteral("SplashForm"));
  // Window lists and tools tell it from the main window by its title.
  setWindowTitle(QStringLiteral("Vantoria – Start"));
  setFixedSize(353, 222);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  ProgressBar->setGeometry(6, 152, 307, 10);
  Timer.setInterval(10);
  connect(&Timer, &QTimer::timeout, this, &TSplashForm::TimerTimer);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TSplashForm::SetProgress(int position) { ProgressBar->setValue(position); }
int TSplashForm::Progress() const { return ProgressBar->value(); }

void TSplashForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Timer.start();
}

// The fade starts only once every window exists.
void TSplashForm::TimerTimer() {
  if (ProgressBar->value() != 100) return;
  if (Alpha > 0) {
    --Alpha;
    setWindowOpacity(Alpha / 255.0);
    return;
  }
  Timer.stop();
  hide();
}

// The timer stops first, so no fade step follows; then the maker's site; then away.
void TSplashForm::ImageClick() {
  Timer.stop();
  Prompts().OpenUrl(kMakerSite);
  hide();
}

void TSplashForm::mousePressEvent(QMouseEvent*) { ImageClick(); }

// The picture: the program's name over a soft evening sky, with a faint mark in the corner as a
// photographer would stamp it.
void TSplashForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height());
  sky.setColorAt(0.0, QColor(0x1d, 0x2b, 0x4a));
  sky.setColorAt(0.65, QColor(0x4a, 0x5f, 0x8c));
  sky.setColorAt(1.0, QColor(0xe0, 0x9a, 0x5a));
  p.fillRect(rect(), sky);

  QPainterPath hills;
  hills.moveTo(0, 190);
  hills.cubicTo(80, 160, 150, 200, 230, 175);
  hills.cubicTo(290, 158, 330, 170, 353, 165);
  hills.lineTo(353, 222);
  hills.lineTo(0, 222);
  p.fillPath(hills, QColor(0x15, 0x1c, 0x2c));

  QFont title(QStringLiteral("DejaVu Sans"), 30, QFont::Bold);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(20, 40, 313, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantoria"));
  QFont subtitle(QStringLiteral("DejaVu Sans"), 10);
  p.setFont(subtitle);
  p.setPen(QColor(255, 255, 255, 200));
  p.drawText(QRect(22, 96, 313, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Wasserzeichen für Fotografen"));
  p.setPen(QColor(255, 255, 255, 90));
  p.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
  p.drawText(QRect(0, 196, 345, 20), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("© Vantoria"));
}
