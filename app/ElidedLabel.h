// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TElidedLabel: a one-line label whose text, when longer than the label, is cut with an
// ellipsis and shown whole in its tooltip: the panels of the main window's status bar (a failed
// open's reason is long) and the batch dialog's target folder.

#include <QLabel>

class TElidedLabel : public QLabel {
  Q_OBJECT
public:
  explicit TElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

  void SetFullText(const QString& text);
  const QString& FullText() const { return Full; }

  // The label never asks for the room its text would need: it shares its row, and the text is
  // cut instead (at the end, or in the middle for a path).
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void Elide();

  QString Full;
  Qt::TextElideMode Mode;
};
