// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The translator: loading the language file and looking up one text.

#include "i18n/VntBabylon.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/i18n/LanguageTestUtil.h"

namespace {

// Ninety characters, while the fixture's entry key holds only the first 80, so the lookup finds it
// only because keys are cut to 80 characters before "_X" is added.
const std::string k90 = std::string(80, 'K') + "0123456789";

// The first section ends lines with CR LF, later ones with LF alone and one with a lone CR, so
// each line-end form is read; keys the program looks up all carry the "_X" suffix.
std::string LanguageFixture() {
  return "[Babylon]\r\n"
         "Language=English\r\n"
         "Plain_X=Plain text\r\n"
         "Escapes_X=two\\nlines\\tand a tab, a \\\\ and \\x stay\r\n"
         "Bang_X=!\r\n"
         "BangWord_X=!Word\r\n"
         "Question_X=?Word\r\n"
         "QuestionOnly_X=?\r\n"
         "Blank_X=   \r\n"
         "Empty_X=\r\n"
         "Equals_X=a=b\r\n"
         "Spaced_X = unreachable\r\n"
         "NoSuffix=never looked up\r\n" +
         std::string(80, 'K') + "_X=cut to 80\r\n"
         "Long_X=" + std::string(300, 'v') + "\r\n"
         "Umlaut_X=Gr\xFC\xDF" "e\r\n"
         "\r\n"
         "[mainform]\n"
         "BtnOK_Text_X=OK!\n"
         "; a comment without an equals sign\n"
         "[FormIndent] \n"          // a blank after the bracket: unreachable
         "BtnOK_Text_X=hidden\r"    // a lone CR ends a line here
         "[MainForm]\n"
         "Second_X=from the second [MainForm]\n";
}

}  // namespace

TEST(Babylon, TranslatesByTheFilesRules) {
  const TLanguageFile file(LanguageFixture());
  const TBabylon babylon = file.Translator();
  ASSERT_TRUE(babylon.Translated());
  // Rules the cases trace: section and key match without case; only \n and \t are expanded; "!"
  // alone yields the default, a leading "!" or "?" is dropped, and "?" alone gives empty text;
  // blank, empty or missing values give the default with its escapes expanded; a blank before "="
  // makes an entry unreachable; results stop at 255 characters; a section suffix "_1" is dropped
  // but "_12" is not; a header followed by a blank never matches; and two sections with one name
  // are merged.
  struct TCase {
    std::string Section, Key, Default, Expected;
  } cases[] = {
      {"Babylon", "Plain", "Deutsch", "Plain text"},
      {"BABYLON", "plain", "Deutsch", "Plain text"},
      {"Babylon", "Escapes", "", "two\nlines\tand a tab, a \\\\ and \\x stay"},
      {"Babylon", "Bang", "Zeile\\nzwei", "Zeile\nzwei"},
      {"Babylon", "BangWord", "d", "Word"},
      {"Babylon", "Question", "d", "Word"},
      {"Babylon", "QuestionOnly", "d", ""},
      {"Babylon", "Blank", "Vorgabe", "Vorgabe"},
      {"Babylon", "Empty", "Vorgabe", "Vorgabe"},
      {"Babylon", "Missing", "Vor\\tgabe", "Vor\tgabe"},
      {"Babylon", "Equals", "d", "a=b"},
      {"Babylon", "Spaced", "d", "d"},
      {"Babylon", "Spaced ", "d", "d"},
      {"Babylon", "NoSuffix", "d", "d"},
      {"Babylon", k90, "d", "cut to 80"},
      {"Babylon", "Long", "d", std::string(255, 'v')},
      {"Babylon", "Umlaut", "d", "Grüße"},
      {"MainForm", "BtnOK_Text", "OK", "OK!"},
      {"MainForm_1", "BtnOK_Text", "OK", "OK!"},
      {"MainForm_12", "BtnOK_Text", "OK", "OK"},
      {"FormIndent", "BtnOK_Text", "OK", "OK"},
      {"MainForm", "Second", "d", "from the second [MainForm]"},
      {"MainForm", "Plain", "d", "d"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(babylon.TranslateKey(c.Section, c.Key, c.Default), c.Expected) << c.Section << "/" << c.Key;
  // Translate searches the [Babylon] section, so it finds the same entry as the first case.
  EXPECT_EQ(babylon.Translate("Plain", "x"), "Plain text");
}

TEST(Babylon, WithoutALanguageFileEveryTextIsItsDefault) {
  // Without a file every lookup returns its default, still run through escape expansion and the
  // 255 cut.
  const TBabylon none;
  EXPECT_FALSE(none.Translated());
  EXPECT_EQ(none.LanguageName(), "Deutsch");
  EXPECT_EQ(none.Translate("UpdateMsg", "Erste Zeile\\nzweite Zeile"), "Erste Zeile\nzweite Zeile");
  EXPECT_EQ(none.TranslateKey("MainForm", "L", "!Ausruf"), "!Ausruf");  // markers only in translations
  EXPECT_EQ(none.TranslateKey("MainForm", "L", std::string(300, 'd')), std::string(255, 'd'));
  // With 300 identical high bytes the result is still exactly 255 bytes long.
  EXPECT_EQ(none.TranslateKey("MainForm", "L", std::string(300, '\xC3') + "x").size(), 255u);
}

TEST(Babylon, LanguageNameAndTranslatedFollowTheFile) {
  // Each case writes Bytes as english.lng into a fresh folder and loads it into the global
  // Babylon; an empty file counts as translated yet keeps "Deutsch", and a byte-order mark hides
  // the [Babylon] header together with its Language entry.
  struct TCase {
    const char* Name;
    const char* Bytes;  // nullptr: no file
    bool Translated;
    const char* Language;
  } cases[] = {
      {"no file", nullptr, false, "Deutsch"},
      {"empty file", "", true, "Deutsch"},
      {"English", "[Babylon]\nLanguage=English\n", true, "English"},
      {"blanks and case", "[ babylon ]\n  LANGUAGE =  French \n", true, "French"},
      {"germany", "[Babylon]\nLanguage=germany\n", true, "Deutsch"},
      {"Georgian", "[Babylon]\nLanguage=Georgian\n", true, "Deutsch"},
      {"other section", "[Other]\nLanguage=English\n", true, "Deutsch"},
      {"first entry wins", "[Babylon]\nLanguage=Italiano\nLanguage=English\n", true, "Italiano"},
      {"Windows-1252", "[Babylon]\nLanguage=Espa\xF1ol\n", true, "Español"},
      {"byte-order mark", "\xEF\xBB\xBF[Babylon]\nLanguage=English\n", true, "Deutsch"},
  };
  for (const auto& c : cases) {
    TTempDir dir;
    if (c.Bytes) std::ofstream(dir.File("english.lng"), std::ios::binary) << c.Bytes;
    InitLanguage(dir.Path().string());  // without the trailing "/": it is added
    EXPECT_EQ(Babylon.Translated(), c.Translated) << c.Name;
    EXPECT_EQ(Babylon.LanguageName(), c.Language) << c.Name;
  }
  // Reset the global translator so later tests start without a language file.
  Babylon = TBabylon();
}

TEST(Babylon, AFrenchFileIsUsedJustTheSame) {
  const TLanguageFile file("[Babylon]\nLanguage=Fran\xE7" "ais\nError_X=Erreur\n[FormIndent]\nBtnCancel_Text_X=Annuler\n");
  InitLanguage(file.Folder());
  EXPECT_EQ(Babylon.LanguageName(), "Français");
  EXPECT_EQ(Babylon.Translate("Error", "Fehler"), "Erreur");
  EXPECT_EQ(Babylon.TranslateKey("FormIndent", "BtnCancel_Text", "Abbrechen"), "Annuler");
  Babylon = TBabylon();
}

TEST(Babylon, AByteOrderMarkHidesTheEntriesUpToTheNextHeader) {
  const TLanguageFile file("\xEF\xBB\xBF[Babylon]\nError_X=Error\n[MainForm]\nBtnFont_Text_X=Font...\n");
  const TBabylon babylon = file.Translator();
  // Error_X sits under the header the mark spoils, so the default comes back; the next header
  // makes lookups work again.
  EXPECT_EQ(babylon.Translate("Error", "Fehler"), "Fehler");
  EXPECT_EQ(babylon.TranslateKey("MainForm", "BtnFont_Text", "Schriftart..."), "Font...");
}

TEST(Babylon, AFileThatCannotBeReadLeavesTheGermanTexts) {
  TTempDir dir;
  // A folder named english.lng exists but cannot be read as a file, so the German texts remain.
  std::filesystem::create_directory(dir.File("english.lng"));
  InitLanguage(dir.Path().string() + "/");
  EXPECT_FALSE(Babylon.Translated());
  EXPECT_EQ(Babylon.LanguageName(), "Deutsch");
  EXPECT_EQ(Babylon.Translate("Error", "Fehler"), "Fehler");

  // 5 << 20 is 5,242,880 semicolons, so with the header the file is just over 5 MiB; it stays
  // untranslated although it begins with a valid entry.
  std::ofstream(dir.File("big.lng"), std::ios::binary) << "[Babylon]\nError_X=Error\n" << std::string(5 << 20, ';');
  EXPECT_FALSE(TBabylon(dir.File("big.lng")).Translated());
  Babylon = TBabylon();
}

TEST(Babylon, EntriesAreFlattenedAndSortedWithoutCase) {
  const TLanguageFile file(
      "lost=before any section\n[B]\nzeta_X=1\n  \nAlpha_X=2\n[a]\nbeta_X=3\nno equals\n[a=b]\nk=v\n");
  const TBabylon babylon = file.Translator();
  // Entries are "[section]key=value" with case folded for sorting: '=' sorts before ']', so
  // "[a=b]" precedes "[a]beta_X=3". Blank lines and "no equals" are dropped, the header "[a=b]"
  // also appears on its own, and the entry before any header has no prefix.
  const std::vector<std::string> expected = {"[a=b]", "[a=b]k=v", "[a]beta_X=3", "[B]Alpha_X=2",
                                             "[B]zeta_X=1", "lost=before any section"};
  EXPECT_EQ(babylon.Entries(), expected);
  // FindEntry takes the bracketed section and the full key with "_X", ignores case and returns the
  // raw value, or empty when the section lacks the key.
  EXPECT_EQ(babylon.FindEntry("[b]", "ALPHA_X"), "2");
  EXPECT_EQ(babylon.FindEntry("[a]", "zeta_X"), "");
  EXPECT_EQ(babylon.FindEntry("", "lost"), "before any section");
}

TEST(Babylon, HostileLanguageFilesLoadAndFallBackToDefaults) {
  std::string binary;
  // 4096 bytes from a fixed arithmetic sequence, with no structure of a language file.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) & 0xFF);
  std::string manySections;
  // 20000 one-entry sections; the lookup at the end checks that the last one is still reached.
  for (int i = 0; i < 20000; ++i) manySections += "[S" + std::to_string(i) + "]\nk_X=v\n";
  struct TCase {
    std::string Bytes;
    std::string Expected;
  } cases[] = {
      {"[Babylon]\nError_X" + std::string(1 << 20, '='), std::string(255, '=')},  // a huge line
      {std::string(100000, '['), "Fehler"},                                       // no line ends
      {binary, "Fehler"},
      {manySections, "Fehler"},
      {"[Babylon]\nError\nError_X\n", "Fehler"},  // keys without "="
      {std::string("[Babylon]\nError_X=\0x\n", 21), std::string("\0x", 2)},
  };
  // A value of one MiB minus one "=" is cut to 255, unparsable input falls back to "Fehler", and
  // the NUL value keeps both bytes because the literal's length 21 is passed.
  for (const auto& c : cases) {
    const TLanguageFile file(c.Bytes);
    EXPECT_EQ(file.Translator().Translate("Error", "Fehler"), c.Expected);
  }
  const TLanguageFile many(manySections);
  EXPECT_EQ(many.Translator().TranslateKey("S19999", "k", "d"), "v");
}
