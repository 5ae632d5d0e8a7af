// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TFontChooser: Qt's font dialog with a colour button beside it, since the text mark has a
// colour and Qt's font dialog has none. The style picked (bold, italic...) travels with the
// result for drawing.

#include <QColor>
#include <QDialog>

#include "engine/TextRaster.h"

class QFontDialog;
class QPushButton;

class TFontChooser : public QDialog {
  Q_OBJECT
public:
  TFontChooser(QWidget* parent, const TTextFont& current);
  TTextFont Chosen() const;

private:
  void ChooseColour();
  void ShowColour();

  QFontDialog* Fonts;
  QPushButton* ColourButton;
  QColor Colour;
};

// Colours of the marks are 0x00BBGGRR.
QColor ColourOf(int32_t bgr);
int32_t BgrOf(const QColor& colour);

// The font of the text mark as Qt names it, and back (the colour travels apart).
QFont QtFontOf(const TTextFont& font);
