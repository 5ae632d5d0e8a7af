// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The Help menu's update check: one of three boxes tells the outcome; a newer version's page
// opens once its box is closed.

#include "app/MainForm.h"
#include "app/Prompts.h"
#include "i18n/Messages.h"
#include "i18n/VntBabylon.h"
#include "update/VCheck.h"

void TMainForm::MenHelpCheckUpdatesClick(const std::string& versionFileAddress) {
  // The caption is looked up before the request goes out.
  const std::string caption = FormatMessage(Babylon, TMessageId::Info);
  const TUpdateOutcome outcome = CheckForUpdates(
      kOwnVersion, versionFileAddress.empty() ? kVersionFileAddress : versionFileAddress);
  switch (outcome.Verdict) {
    case TUpdateVerdict::Failed:
      Prompts().Box(this, TBoxKind::Warning, caption, FormatMessage(Babylon, TMessageId::VCheckError));
      break;
    case TUpdateVerdict::NoUpdate:
      Prompts().Box(this, TBoxKind::Information, caption,
                    FormatMessage(Babylon, TMessageId::NoUpdateMsg));
      break;
    case TUpdateVerdict::Update:
      Prompts().Box(this, TBoxKind::Information, caption,
                    FormatMessage(Babylon, TMessageId::UpdateMsg));
      Prompts().OpenUrl(outcome.Address);
      break;
  }
}
