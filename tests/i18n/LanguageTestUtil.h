// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A language file written into a temporary program folder, and the translator that reads it.

#include <fstream>
#include <string>

#include "i18n/VntBabylon.h"
#include "tests/support/TestUtil.h"

class TLanguageFile {
public:
  explicit TLanguageFile(const std::string& bytes) {
    std::ofstream(Path(), std::ios::binary) << bytes;
  }
  std::string Folder() const { return Dir.Path().string() + "/"; }
  std::string Path() const { return Dir.File("english.lng"); }
  TBabylon Translator() const { return TBabylon(Path()); }

private:
  TTempDir Dir;
};
