// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What every window of the program does when it builds itself: its controls carry their design
// names (the translator finds them by these), texts are written in UTF-8, and each dialog gets
// its name, caption and client size, then the walk over its texts with the translator.

#include <QDialog>
#include <QString>

class TBabylon;

void ShapeDialog(QDialog& dialog, const TBabylon& babylon, const char* name, const char* caption,
                 int width, int height);

// The widget, named with its design name.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A design text of the source, which is UTF-8.
inline QString U(const char* text) { return QString::fromUtf8(text); }
