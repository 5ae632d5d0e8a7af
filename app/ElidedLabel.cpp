// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ElidedLabel.h"

#include <QResizeEvent>

#include "i18n/FormTranslator.h"

TElidedLabel::TElidedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), Mode(mode) {
  setTextFormat(Qt::PlainText);
}

void TElidedLabel::SetFullText(const QString& text) {
  Full = text;
  Elide();
}

QSize TElidedLabel::minimumSizeHint() const {
  return {40, QLabel::minimumSizeHint().height()};
}

QSize TElidedLabel::sizeHint() const { return {40, QLabel::sizeHint().height()}; }

void TElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void TElidedLabel::Elide() {
  const int room = contentsRect().width() - 2 * margin() - 4;
  // One line: a reason with a line break in it still fits the bar.
  QString line = Full;
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const QString shown = fontMetrics().elidedText(line, Mode, std::max(room, 0));
  QLabel::setText(shown);
  setToolTip(shown == line ? QString() : PlainToolTip(Full));
}
