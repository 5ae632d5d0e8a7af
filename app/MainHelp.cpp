// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The help menu: the help page in the user's browser, at the current help context or at its
// contents.

#include <QDesktopServices>

#include "app/Help.h"
#include "app/MainForm.h"

void TMainForm::MenHelpHelpClick() {
  QDesktopServices::openUrl(HelpAddress(HelpFileName, Help, HelpForwardFolder()));
}

void TMainForm::MenHelpContentClick() { QDesktopServices::openUrl(HelpUrl(HelpFileName, 0)); }
