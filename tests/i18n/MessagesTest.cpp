// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The message catalogue: IDs, German defaults, the placeholder check and the filling in.

#include "i18n/Messages.h"

#include <gtest/gtest.h>

#include <set>

#include "common/TextCodec.h"

#include "tests/i18n/LanguageTestUtil.h"

// Walking the catalogue in order proves that each entry's Id equals its position, so an Id can
// index the catalogue directly. Names must stay unique even when case is folded, since the insert
// fails on a second equal name. Every German default must fit in 255 bytes.
TEST(Messages, CatalogueHoldsEachIdOnceInItsPlace) {
  std::set<std::string> names;
  size_t index = 0;
  for (const TMessage& message : MessageCatalogue()) {
    EXPECT_EQ(static_cast<size_t>(message.Id), index++) << message.Name;
    EXPECT_TRUE(names.insert(FoldTextCase(message.Name)).second) << message.Name;
    EXPECT_LE(std::string(message.Default).size(), 255u) << message.Name;
  }
  // The catalogue must end at RobustCodeFound: its length is that Id's value plus one, so an entry
  // left out or added at the end fails here.
  EXPECT_EQ(index, static_cast<size_t>(TMessageId::RobustCodeFound) + 1);
  // Info and Hint share one default text; the translation test below shows they still take
  // separate translations.
  EXPECT_STREQ(MessageOf(TMessageId::Info).Default, MessageOf(TMessageId::Hint).Default);
  EXPECT_STREQ(MessageOf(TMessageId::SameDir).Name, "SameDir");
}

// A TBabylon built with no language file gives the German defaults, filled in. For example,
// BatchProgress with 3, 12 and "bild.jpg" gives "Bearbeite Bild 3 von 12: bild.jpg", and a
// negative number such as -100 keeps its sign.
TEST(Messages, DefaultsWithoutALanguageFile) {
  const TBabylon none;
  struct TCase {
    TMessageId Id;
    std::initializer_list<TMessageArg> Args;
    const char* Expected;
  } cases[] = {
      {TMessageId::BatchAbortedMsg, {},
       "Die Aktion wurde abgebrochen.\nDie Dateien in der Liste wurden noch nicht bearbeitet."},
      {TMessageId::BatchProgress, {int64_t{3}, int64_t{12}, std::string("bild.jpg")},
       "Bearbeite Bild 3 von 12: bild.jpg"},
      {TMessageId::Intensity, {int64_t{0}}, "Intensität: 0"},
      {TMessageId::Intensity, {int64_t{-100}}, "Intensität: -100"},
      {TMessageId::SaveError, {std::string("a.png"), std::string("disk full")},
       "Fehler beim Speichern von\nDatei \"a.png\": disk full"},
      {TMessageId::BatchMsg, {}, "Bitte Bilder und Optionen auswählen und \"Start\" drücken."},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMessage(none, c.Id, c.Args), c.Expected);
}

// A translation is taken only if its placeholders match the default's in kind, order and count;
// otherwise the default is used. Intensity's %s in place of %d, SameDir's missing %s, SaveError's
// extra %s and Warning's %n all fall back to the default. A doubled percent sign is not a
// placeholder, so SelTargetDir's translation is kept.
TEST(Messages, ATranslationIsUsedOnlyWithTheDefaultsPlaceholders) {
  const TLanguageFile file(
      "[Babylon]\n"
      "BatchProgress_X=Image %d of %d: %s\n"
      "Intensity_X=Intensity: %s\n"             // a string where a number goes
      "SameDir_X=Overwrite?\n"                   // the file name left out
      "SaveError_X=%s: %s, %s\n"                 // one too many
      "SelTargetDir_X=Target folder (100%%):\n"  // a percent sign, no placeholder
      "Warning_X=Warning %n\n"                   // never a conversion of the platform
      "Confirmation_X=Confirmed\n"
      "Hint_X=Note\n");
  const TBabylon babylon = file.Translator();
  struct TCase {
    TMessageId Id;
    const char* Expected;
  } cases[] = {
      {TMessageId::BatchProgress, "Image %d of %d: %s"},
      {TMessageId::Intensity, "Intensität: %d"},
      {TMessageId::SameDir, "Quell- und Zielverzeichnis sind identisch.\nSoll die Datei \"%s\"\nüberschrieben werden?"},
      {TMessageId::SaveError, "Fehler beim Speichern von\nDatei \"%s\": %s"},
      {TMessageId::SelTargetDir, "Target folder (100%%):"},
      {TMessageId::Warning, "Warnung"},
      {TMessageId::Confirmation, "Confirmed"},
      {TMessageId::Hint, "Note"},
      {TMessageId::Info, "Hinweis"},  // shares Hint's default, not its translation
  };
  // MessageText gives the chosen template unfilled, so "%%" is still doubled in it; FormatMessage
  // on the next line turns it into one "%".
  for (const auto& c : cases) EXPECT_EQ(MessageText(babylon, c.Id), c.Expected) << MessageOf(c.Id).Name;
  EXPECT_EQ(FormatMessage(babylon, TMessageId::SelTargetDir), "Target folder (100%):");
}

// Arguments are used left to right. A %d given a string, a %d with no argument left and an unknown
// %x are all left as written, and "%%" becomes "%". Text put in from an argument is not scanned
// again: "100%% %s%" with "%d" gives "100% %d%", and the trailing lone "%" stays.
TEST(Messages, FillingTakesArgumentsInOrderAndLeavesMisfitsAlone) {
  struct TCase {
    const char* Text;
    std::initializer_list<TMessageArg> Args;
    const char* Expected;
  } cases[] = {
      {"%d/%d", {int64_t{1}, int64_t{-2}}, "1/-2"},
      {"%s %d", {std::string("a"), int64_t{5}}, "a 5"},
      {"%d", {std::string("x")}, "%d"},
      {"%d %d", {int64_t{1}}, "1 %d"},
      {"100%% %s%", {std::string("%d")}, "100% %d%"},
      {"%x", {int64_t{1}}, "%x"},
  };
  for (const auto& c : cases) EXPECT_EQ(FillPlaceholders(c.Text, c.Args), c.Expected) << c.Text;
}
