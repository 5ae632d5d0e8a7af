// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/DialogFrame.h"

#include "i18n/FormTranslator.h"

void ShapeDialog(QDialog& dialog, const TBabylon& babylon, const char* name, const char* caption,
                 int width, int height) {
  dialog.setObjectName(QString::fromLatin1(name));
  dialog.setWindowTitle(QString::fromUtf8(caption));
  dialog.setModal(true);
  dialog.resize(width, height);
  // Translation comes last, after name, caption and size are set, so the translator sees the
  // finished dialog.
  TranslateForm(babylon, dialog);
}
