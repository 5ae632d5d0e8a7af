// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/MarkControls.h"

#include <QComboBox>
#include <QCursor>
#include <QSlider>
#include <QToolTip>

#include "app/DialogFrame.h"
#include "i18n/FormTranslator.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"

namespace {

// The nine placements in reading order, top row first; an entry's index in the list follows this
// order, so the fitted entry that PositionBox appends after them sits at index 9.
const char* const kPositions[] = {"Links oben",  "Mitte oben",  "Rechts oben",
                                  "Mitte links", "Zentriert",   "Mitte rechts",
                                  "Links unten", "Mitte unten", "Rechts unten"};

}  // namespace

QComboBox* PositionBox(QWidget* parent, const char* name, bool fitted) {
  auto* box = Named(new QComboBox(parent), name);
  for (const char* position : kPositions) box->addItem(U(position));
  // Only lists that ask for it get the fitted entry, so a list built without it holds indices 0 to
  // 8 alone.
  if (fitted) box->addItem(U("Eingepasst"));
  return box;
}

QSlider* Slider(QWidget* parent, const char* name, int maximum, int page, int tick) {
  auto* slider = Named(new QSlider(Qt::Horizontal, parent), name);
  slider->setRange(0, maximum);
  slider->setPageStep(page);
  slider->setTickInterval(tick);
  slider->setTickPosition(QSlider::TicksBelow);
  return slider;
}

// The hint shows the distance from 100: position 100 reads 0, 130 reads 30 and 70 reads -30.
QString LogoIntensityHint(int position) {
  return PlainToolTip(QString::fromStdString(
      FormatMessage(Babylon, TMessageId::Intensity, {int64_t{position - 100}})));
}

void ShowLogoIntensityHint(QSlider* slider) {
  const QString hint = LogoIntensityHint(slider->value());
  slider->setToolTip(hint);
  // A new tool tip alone would only appear on the next hover; showing it now lets the number
  // follow the drag.
  if (slider->isSliderDown() || slider->underMouse())
    QToolTip::showText(QCursor::pos(), hint, slider);
}
