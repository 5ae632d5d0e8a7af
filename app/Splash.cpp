// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Splash.h"

#include <algorithm>

#include "app/Credits.h"
#include "app/Prompts.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QScreen>

namespace {

// Where the progress bar lies on the picture. It is drawn with the picture: a widget of its own
// would be built, styled and painted apart while the program starts.
constexpr QRect kBar(6, 152, 307, 10);
// Where the words lie.
constexpr QRect kTitle(20, 40, 313, 56);
constexpr QRect kSubtitle(22, 96, 313, 24);
constexpr QRect kCorner(0, 196, 345, 20);

}  // namespace

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("SplashForm"));
  // Window lists and tools tell it from the main window by its title.
  setWindowTitle(QStringLiteral("Vantoria – Start"));
  setFixedSize(353, 222);
  Timer.setInterval(10);
  connect(&Timer, &QTimer::timeout, this, &TSplashForm::TimerTimer);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TSplashForm::SetProgress(int position) {
  position = std::clamp(position, 0, 100);
  if (position == Position) return;
  Position = position;
  update(kBar);
}

void TSplashForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Timer.start();
}

// The fade starts only once every window exists.
void TSplashForm::TimerTimer() {
  if (Position != 100) return;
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
void TSplashForm::paintEvent(QPaintEvent* event) {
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

  // The words only where they are to be drawn again, not for each step of the bar.
  const QRegion& dirty = event->region();
  if (dirty.intersects(kTitle) || dirty.intersects(kSubtitle) || dirty.intersects(kCorner))
    DrawWords(p);
  DrawBar(p);
}

void TSplashForm::DrawWords(QPainter& p) {
  QFont title(QStringLiteral("DejaVu Sans"), 30, QFont::Bold);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(kTitle, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantoria"));
  QFont subtitle(QStringLiteral("DejaVu Sans"), 10);
  p.setFont(subtitle);
  p.setPen(QColor(255, 255, 255, 200));
  p.drawText(kSubtitle, Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Wasserzeichen für Fotografen"));
  p.setPen(QColor(255, 255, 255, 90));
  p.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
  p.drawText(kCorner, Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("© Vantoria"));
}

// A light groove, filled from the left in the evening sky's warm colour.
void TSplashForm::DrawBar(QPainter& p) const {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 60));
  p.drawRoundedRect(QRectF(kBar).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  if (Position == 0) return;
  QRectF done = QRectF(kBar).adjusted(1, 1, -1, -1);
  done.setWidth(done.width() * Position / 100);
  p.setBrush(QColor(0xe0, 0x9a, 0x5a));
  p.drawRoundedRect(done, 2, 2);
}
