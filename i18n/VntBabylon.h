// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TBabylon: the translator. The program's texts are German and part of the program; a language
// file "english.lng" in the program folder replaces them, whatever language it holds. The file is
// read once into one sorted table; each lookup is a binary search in it.

#include <string>
#include <string_view>
#include <vector>

class TBabylon {
public:
  // No language file: every lookup gives its default.
  TBabylon();
  // Reads the language file. An empty name, a missing file or one that cannot be read leaves
  // the German texts.
  explicit TBabylon(const std::string& fileName);

  // The text to show for a message ID and its German default: TranslateKey in section Babylon.
  std::string Translate(std::string_view id, std::string_view defaultText) const;
  // The text to show for a section (a form's name) and a key without its "_X".
  std::string TranslateKey(std::string_view section, std::string_view key,
                           std::string_view defaultText) const;
  // The raw value of "[section]key" (section in brackets, key with its suffix); empty when none.
  std::string FindEntry(std::string_view bracketedSection, std::string_view key) const;

  bool Translated() const { return IsTranslated; }
  // The file's Babylon/Language; "Deutsch" when it starts with "ge" in any case or is missing.
  const std::string& LanguageName() const { return Language; }
  const std::string& FileName() const { return Name; }
  // Every usable line of the file as "[section]key=value", sorted by key without case.
  const std::vector<std::string>& Entries() const { return Lines; }

private:
  void Load(const std::string& text);

  std::string Name;
  bool IsTranslated = false;
  std::string Language = "Deutsch";
  std::vector<std::string> Lines;
  std::vector<std::string> FoldedKeys;  // the key part of each line, folded, in the same order
};

// The translator of the running program. It gives the German texts until InitLanguage runs.
extern TBabylon Babylon;

// Looks for "english.lng" in programFolder (the folder of the program file, ending in "/") and
// makes Babylon translate with it when it is there.
void InitLanguage(const std::string& programFolder);

// The string routines of the lookup, shared with the form translator.
// The first n characters (code points) of UTF-8 text.
std::string LeftChars(std::string_view text, size_t n);
// Backslash-n becomes a line break, backslash-t a tab; any other backslash stays.
std::string ExpandEscapes(std::string_view text);
