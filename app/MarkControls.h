// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The controls the main window's pages and the batch dialog share: the placement lists, the
// intensity sliders and the logo slider's hint.

class QComboBox;
class QSlider;
class QString;
class QWidget;

// The nine placements, and "Eingepasst" as the tenth when fitted is set.
QComboBox* PositionBox(QWidget* parent, const char* name, bool fitted);

// A horizontal slider from 0 to maximum with ticks every tick.
QSlider* Slider(QWidget* parent, const char* name, int maximum, int page, int tick);

// "Intensität: %d" with the logo slider's position minus 100 (0 is normal).
QString LogoIntensityHint(int position);

// Sets the logo slider's hint from its position and, while the slider is dragged or under the
// pointer, shows it at the pointer at once.
void ShowLogoIntensityHint(QSlider* slider);
