// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Profiles: the keys in their order, their defaults, the switches and the batch values; the later
// keys only in the files that use them.

#include "settings/Profile.h"

#include <gtest/gtest.h>

#include "common/FileUtil.h"
#include "tests/support/TestUtil.h"
#include "tests/settings/IniTestUtil.h"

namespace {

// The pictures folder: the default target folder and the fallback that LoadProfile gets.
const std::string kPictures = "/home/u/Pictures/";

// The exact bytes of a profile written from the defaults: eight sections with thirty keys in a
// fixed order. The later keys are absent, and Color=16777215 is 0xFFFFFF.
const char* const kDefaultProfile =
    "[Global]\r\nLogo=\r\nJPEGQuality=80\r\nTargetDir=/home/u/Pictures/\r\nAskBeforeSave=1\r\n\r\n"
    "[Batch]\r\nKeepFormat=1\r\nNewFormat=0\r\n\r\n"
    "[Font]\r\nName=Arial Black\r\nSize=12\r\nColor=16777215\r\n\r\n"
    "[Water]\r\nApply=1\r\nText=Watermark\r\nPos=1\r\nIntensity=110\r\nIndentX=20\r\nIndentY=20\r\n\r\n"
    "[Logo]\r\nApply=1\r\nPos=9\r\nIntensity=150\r\nTransparent=0\r\nIndentX=20\r\nIndentY=20\r\n\r\n"
    "[Hidden]\r\nApply=1\r\nText=\r\n\r\n"
    "[EXIF]\r\nApply=1\r\nOverwrite=0\r\nCopyright=\r\nUserComment=\r\n\r\n"
    "[Resize]\r\nApply=0\r\nWidth=0\r\nHeight=0\r\n\r\n";

// Every comparison in these tests is made against the defaults built from these two folders.
TWatermarkSettings Defaults() { return DefaultWatermarkSettings(kPictures, "/home/u/Documents/"); }

// A state in which every value differs from its default.
TWatermarkSettings Unusual() {
  TWatermarkSettings s = Defaults();
  // A value with characters outside Windows-1252 and an equals sign: it must survive the choice of
  // encoding and the split at the first equals sign.
  s.WaterText = "© Jörg 東京 a=b";
  s.WaterPos = 8;
  s.WaterIntensity = 255;
  s.WaterIndentX = 0;
  // Each value here differs from its default, so a field that a load left unread or a save left
  // unwritten shows up.
  s.WaterIndentY = 10000;
  s.FontName = "DejaVu Sans";
  s.FontSize = 48;
  s.FontColor = 0x123456;
  s.LogoFile = "/tmp/logo with blanks.png";
  s.LogoPos = 0;
  s.LogoIntensity = 0;
  s.LogoTransparent = true;
  s.LogoIndentX = 1;
  s.LogoIndentY = 2;
  s.HiddenText = " hidden ";
  s.ExifOverwrite = true;
  s.ExifCopyright = "(c) me";
  s.ExifUserComment = "comment";
  s.JpegQuality = 1;
  s.AskBeforeSave = false;
  s.TargetDir = "/srv/out/";
  s.BatchKeepFormat = false;
  s.BatchNewFormat = 13;
  s.ResizeApply = true;
  s.ResizeWidth = 640;
  s.ResizeHeight = 480;
  // From here on are the later keys, which are written only once used.
  s.WaterRelSize = 45;
  s.WaterOutline = 3;
  s.WaterOutlineColor = 0x102030;
  s.WaterShadow = true;
  s.WaterAngle = -30;
  s.WaterTile = true;
  s.WaterTileGap = 80;
  s.LogoRelSize = 150;
  s.ExifStripGps = true;
  s.RightsApply = true;
  s.RightsCreator = "Jörg Fotograf";
  s.RightsCredit = "Foto: Jörg";
  s.RightsWebStatement = "https://example.org/rights";
  s.RightsLicensor = "Bildagentur";
  s.RightsLicensorUrl = "https://example.org/licence";
  s.RightsUsageTerms = "Nur redaktionell";
  s.RightsDataMining = "prohibited-ai-training";
  return s;
}

void ExpectSameProfileFields(const TWatermarkSettings& a, const TWatermarkSettings& b) {
  // A default-constructed TMarkSwitches has every switch on; the save of the default profile
  // writes Apply=1 for all four switches.
  const TMarkSwitches on;
  // Comparing the lists of profile values covers only what a profile stores. LastProfileName and
  // LastProfileDir are left out.
  const auto va = ProfileValues(a, on, BatchOptionsOf(a));
  const auto vb = ProfileValues(b, on, BatchOptionsOf(b));
  // The lists pair up by position, so they must be the same length before the values are compared.
  ASSERT_EQ(va.size(), vb.size());
  for (size_t i = 0; i < va.size(); ++i) {
    EXPECT_EQ(va[i].String, vb[i].String) << va[i].Section << "/" << va[i].Key;
    EXPECT_EQ(va[i].Integer, vb[i].Integer) << va[i].Section << "/" << va[i].Key;
    EXPECT_EQ(va[i].Boolean, vb[i].Boolean) << va[i].Section << "/" << va[i].Key;
  }
}

}  // namespace

TEST(Profile, NewFileHoldsTheThirtyKeysInOrderAndIsNotRewrittenUnchanged) {
  TTempDir dir;
  const std::string path = dir.File("my.prw");
  TWatermarkSettings settings = Defaults();
  // Saving also records the folder, with a trailing slash, and the file name as the last profile;
  // this is why settings is not const.
  SaveProfile(path, settings, TMarkSwitches{}, BatchOptionsOf(settings));
  EXPECT_EQ(ReadText(path), kDefaultProfile);
  EXPECT_EQ(settings.LastProfileDir, dir.Path().string() + "/");
  EXPECT_EQ(settings.LastProfileName, "my.prw");

  AgeFile(path);
  const long aged = ModificationTime(path);
  // An unchanged second save does not rewrite the file, which the modification time shows.
  SaveProfile(path, settings, TMarkSwitches{}, BatchOptionsOf(settings));
  EXPECT_EQ(ModificationTime(path), aged);
}

TEST(Profile, ColoursAreWrittenAsWindowsColourValues) {
  struct TCase {
    int32_t Color;
    const char* Line;
  } cases[] = {{0x0000FF, "Color=255\r\n"}, {0x00FF00, "Color=65280\r\n"},
               {0xFF0000, "Color=16711680\r\n"}, {0, "Color=0\r\n"}};
  TTempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.File("c.prw");
    TWatermarkSettings settings = Defaults();
    settings.FontColor = c.Color;
    SaveProfile(path, settings, TMarkSwitches{}, BatchOptionsOf(settings));
    // Color follows Size directly, so a match against both lines also checks the order.
    EXPECT_NE(ReadText(path).find(std::string("Size=12\r\n") + c.Line), std::string::npos) << c.Line;
  }
}

TEST(Profile, WritesTheSwitchesAndTheBatchDialogsValues) {
  TTempDir dir;
  const std::string path = dir.File("b.prw");
  TWatermarkSettings settings = Defaults();  // the record's batch values stay at their defaults
  // Read against the cases below, these fields are KeepFormat, NewFormat, the resize switch, the
  // width and the height.
  const TBatchOptions shown{false, -1, true, 800, 0};
  // The switches go in the order text, logo, hidden, EXIF, and they become the Apply keys of
  // Water, Logo, Hidden and EXIF.
  SaveProfile(path, settings, TMarkSwitches{false, true, false, true}, shown);
  TBigIniFile ini(path);
  struct TCase {
    const char* Section;
    const char* Key;
    const char* Value;
  } cases[] = {
      {"Batch", "KeepFormat", "0"}, {"Batch", "NewFormat", "-1"}, {"Resize", "Apply", "1"},
      {"Resize", "Width", "800"},   {"Resize", "Height", "0"},    {"Water", "Apply", "0"},
      {"Logo", "Apply", "1"},       {"Hidden", "Apply", "0"},     {"EXIF", "Apply", "1"},
      {"EXIF", "Overwrite", "0"},
  };
  // EXIF/Overwrite stays 0 because it comes from the settings record; the batch and resize values
  // come from the options passed in.
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.Section, c.Key, "?"), c.Value) << c.Section << "/" << c.Key;
}

TEST(Profile, RoundTripsEveryValue) {
  TTempDir dir;
  const std::string path = dir.File("r.prw");
  TWatermarkSettings written = Unusual();
  // Only the hidden-text switch is on, so each switch is shown to come back on its own.
  SaveProfile(path, written, TMarkSwitches{false, false, true, false}, BatchOptionsOf(written));
  TWatermarkSettings read = Defaults();
  TMarkSwitches switches;
  LoadProfile(path, read, kPictures, switches);
  ExpectSameProfileFields(read, written);
  EXPECT_FALSE(switches.Text);
  EXPECT_FALSE(switches.Logo);
  EXPECT_TRUE(switches.Hidden);
  EXPECT_FALSE(switches.Exif);
}

TEST(Profile, MissingAndUnreadableKeysGiveTheirDefaults) {
  TTempDir dir;
  struct TCase {
    const char* Name;
    const char* Text;
  } cases[] = {
      {"missing file", nullptr},
      {"empty file", ""},
      {"unreadable values",
       "[Global]\nJPEGQuality=high\nAskBeforeSave=yes\n[Font]\nSize=12pt\nColor=white\n"
       "[Water]\nApply=on\nPos=\n[Logo]\nIntensity= \n[Resize]\nApply=true\nWidth=1e3\n"},
      {"keys with blanks", "[Font]\nSize = 30\n[ Water ]\nApply=0\n"},
  };
  // Unreadable texts such as "high", "yes", "on", "true", "12pt" and "1e3" count as missing. So do
  // "Size " and "[ Water ]", with their blanks.
  for (const auto& c : cases) {
    const std::string path = dir.File(std::string(c.Name) + ".prw");
    if (c.Text) WriteText(path, c.Text);
    // Starting from Unusual proves that each field is set to its default, not just left as it was.
    TWatermarkSettings read = Unusual();
    TMarkSwitches switches{false, false, false, false};
    LoadProfile(path, read, kPictures, switches);
    ExpectSameProfileFields(read, Defaults());
    // Every switch whose Apply key is missing or unreadable is turned on.
    EXPECT_TRUE(switches.Text && switches.Logo && switches.Hidden && switches.Exif) << c.Name;
    // Without a TargetDir in the file, the folder passed to LoadProfile is used.
    EXPECT_EQ(read.TargetDir, kPictures) << c.Name;
  }
}

TEST(Profile, APartialProfileReadsWhatItHolds) {
  TTempDir dir;
  const std::string path = dir.File("partial.prw");
  WriteText(path,
            "[Global]\r\nTargetDir=D:\\Bilder\r\nJPEGQuality=$5A\r\n"
            "[Font]\r\ncolor=255\r\n"
            "[Logo]\r\nApply=0\r\nTransparent=-1\r\n"
            "[Water]\r\nText=\r\n");
  TWatermarkSettings read = Unusual();
  TMarkSwitches switches;
  LoadProfile(path, read, kPictures, switches);
  EXPECT_EQ(read.TargetDir, "D:\\Bilder");  // used unchanged
  EXPECT_EQ(read.JpegQuality, 90);
  EXPECT_EQ(read.FontColor, 255);
  // Any nonzero integer is true, -1 included.
  EXPECT_TRUE(read.LogoTransparent);
  // An empty value in the file is read as empty; it does not fall back to the default.
  EXPECT_EQ(read.WaterText, "");
  EXPECT_FALSE(read.ResizeApply);  // no Resize section
  // Width and height go back to their defaults even though Unusual set them.
  EXPECT_EQ(read.ResizeWidth, 0);
  EXPECT_EQ(read.ResizeHeight, 0);
  // Water has no Apply key, so the text switch falls back to on.
  EXPECT_TRUE(switches.Text);
  EXPECT_FALSE(switches.Logo);
}

TEST(Profile, SwitchesAreSetInOrderOnceTheValuesBeforeThemAreRead) {
  TTempDir dir;
  const std::string path = dir.File("s.prw");
  WriteText(path,
            "[EXIF]\nApply=0\nCopyright=C\n[Hidden]\nText=H\nApply=0\n"
            "[Logo]\nPos=3\nApply=1\n[Water]\nText=T\nApply=0\n[Font]\nName=Verdana\n");
  struct TCall {
    TMarkSwitch Which;
    bool On;
    std::string FontName, WaterText;
    int32_t LogoPos;
    std::string HiddenText, Copyright;
  };
  std::vector<TCall> calls;
  TWatermarkSettings settings = Defaults();
  // The callback runs once for each switch, and each call records the settings at that moment.
  LoadProfile(path, settings, kPictures, [&](TMarkSwitch which, bool on) {
    calls.push_back({which, on, settings.FontName, settings.WaterText, settings.LogoPos,
                     settings.HiddenText, settings.ExifCopyright});
  });
  ASSERT_EQ(calls.size(), 4u);
  // The file's own order does not matter: the table's order does.
  EXPECT_EQ(calls[0].Which, TMarkSwitch::Text);
  EXPECT_FALSE(calls[0].On);
  // Font comes before Water/Apply in the table, so the font name is already read at the first
  // switch.
  EXPECT_EQ(calls[0].FontName, "Verdana");
  EXPECT_EQ(calls[0].WaterText, "Watermark");  // Water/Text comes after Water/Apply
  EXPECT_EQ(calls[1].Which, TMarkSwitch::Logo);
  EXPECT_TRUE(calls[1].On);
  EXPECT_EQ(calls[1].WaterText, "T");
  // Logo/Pos comes after Logo/Apply, so the first Logo call still sees the default position 9.
  EXPECT_EQ(calls[1].LogoPos, 9);
  EXPECT_EQ(calls[2].Which, TMarkSwitch::Hidden);
  EXPECT_FALSE(calls[2].On);
  EXPECT_EQ(calls[2].LogoPos, 3);
  EXPECT_EQ(calls[2].HiddenText, "");
  EXPECT_EQ(calls[3].Which, TMarkSwitch::Exif);
  EXPECT_FALSE(calls[3].On);
  EXPECT_EQ(calls[3].HiddenText, "H");
  EXPECT_EQ(calls[3].Copyright, "");
  EXPECT_EQ(settings.ExifCopyright, "C");
}

TEST(Profile, SavingKeepsWhatTheFileHoldsBesideTheProfile) {
  TTempDir dir;
  const std::string path = dir.File("keep.prw");
  WriteText(path, "[Mine]\r\nOwn=1\r\n\r\n[Font]\r\n; my font\r\nName=Arial Black\r\nExtra=x\r\n\r\n");
  TWatermarkSettings settings = Defaults();
  // The save leaves [Mine] where it is. It also keeps the comment and Extra in Font and adds the
  // missing Size and Color after Font's own lines.
  SaveProfile(path, settings, TMarkSwitches{}, BatchOptionsOf(settings));
  std::string rest = kDefaultProfile;
  const std::string fontBlock = "[Font]\r\nName=Arial Black\r\nSize=12\r\nColor=16777215\r\n\r\n";
  // All the other sections follow in the default order after the ones the file already had.
  rest.erase(rest.find(fontBlock), fontBlock.size());
  EXPECT_EQ(ReadText(path),
            "[Mine]\r\nOwn=1\r\n\r\n"
            "[Font]\r\n; my font\r\nName=Arial Black\r\nExtra=x\r\nSize=12\r\nColor=16777215\r\n\r\n" +
                rest);
}

TEST(Profile, AFailedLoadChangesOnlyTheRememberedName) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("folder.prw"));
  TWatermarkSettings settings = Unusual();
  TMarkSwitches switches{false, false, false, false};
  // A folder cannot be loaded; the name and folder are still recorded.
  EXPECT_THROW(LoadProfile(dir.File("folder.prw"), settings, kPictures, switches), TFileError);
  EXPECT_EQ(settings.LastProfileName, "folder.prw");
  EXPECT_EQ(settings.LastProfileDir, dir.Path().string() + "/");
  // The settings and the switches are left exactly as they were before the failed load.
  ExpectSameProfileFields(settings, Unusual());
  EXPECT_FALSE(switches.Text);

  // A save into a missing folder fails too, and the file name is still recorded.
  EXPECT_THROW(SaveProfile(dir.File("none/x.prw"), settings, switches, BatchOptionsOf(settings)),
               TFileError);
  EXPECT_EQ(settings.LastProfileName, "x.prw");
}

// Before the window loads a file the user chose, it must be a profile: any of the eight
// sections in any case will do; a missing file, a folder or a file of other sections is none.
TEST(Profile, OnlyAFileWithAProfileSectionIsAProfile) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("folder.prw"));
  // Any case of a profile section counts, and so does a comment before it. A section needs no
  // keys.
  const std::pair<std::string, std::string> profiles[] = {
      {"resize.prw", "[resize]\nApply=1\n"}, {"exif.prw", "; mine\n[EXIF]\n"}};
  for (const auto& [name, text] : profiles) {
    WriteText(dir.File(name), text);
    EXPECT_NO_THROW(CheckProfileFile(dir.File(name))) << name;
  }
  WriteText(dir.File("notes.prw"), "Milch\n[Einkauf]\nBrot=1\n");
  WriteText(dir.File("empty.prw"), "");
  // The file is too large for a profile, so it is refused with TProfileError although it holds an
  // [EXIF] section.
  WriteText(dir.File("photo.jpg"), "[EXIF]\n" + std::string(5 << 20, 'x'));  // a photo given by mistake
  for (const char* name : {"notes.prw", "empty.prw", "photo.jpg"})
    EXPECT_THROW(CheckProfileFile(dir.File(name)), TProfileError) << name;
  for (const char* name : {"missing.prw", "folder.prw"})
    EXPECT_THROW(CheckProfileFile(dir.File(name)), TFileError) << name;
}

TEST(Profile, LaterKeysAreWrittenOnlyOnceUsedSoProfilesOfTodayKeepTheirBytes) {
  TTempDir dir;
  // A profile as the program wrote it before the later keys, with a key of someone else's.
  const std::string today =
      "[Global]\r\nLogo=\r\nJPEGQuality=90\r\nTargetDir=/srv/out/\r\nAskBeforeSave=0\r\n\r\n"
      "[Batch]\r\nKeepFormat=1\r\nNewFormat=0\r\n\r\n"
      "[Font]\r\nName=DejaVu Sans\r\nSize=36\r\nColor=255\r\n\r\n"
      "[Water]\r\nApply=1\r\nText=\xA9 J\xF6rg\r\nPos=8\r\nIntensity=200\r\nIndentX=20\r\nIndentY=20\r\n"
      "Mine=kept\r\n\r\n"
      "[Logo]\r\nApply=0\r\nPos=9\r\nIntensity=150\r\nTransparent=0\r\nIndentX=20\r\nIndentY=20\r\n\r\n"
      "[Hidden]\r\nApply=1\r\nText=\r\n\r\n"
      "[EXIF]\r\nApply=1\r\nOverwrite=0\r\nCopyright=\r\nUserComment=\r\n\r\n"
      "[Resize]\r\nApply=0\r\nWidth=0\r\nHeight=0\r\n\r\n";
  const std::string path = dir.File("today.prw");
  WriteText(path, today);
  TWatermarkSettings settings = Defaults();
  TMarkSwitches switches;
  LoadProfile(path, settings, kPictures, switches);
  SaveProfile(path, settings, switches, BatchOptionsOf(settings));
  // A load followed by a save keeps every byte: the Windows-1252 bytes of "© Jörg", the foreign
  // Mine key and the missing later keys.
  EXPECT_EQ(ReadText(path), today);

  // Used once, a later key lands in its section and stays there at its default afterwards.
  settings.WaterOutline = 2;
  settings.RightsApply = true;
  settings.RightsDataMining = "prohibited";
  SaveProfile(path, settings, switches, BatchOptionsOf(settings));
  std::string text = ReadText(path);
  // A later key that is used is appended at the end of its own section, after the foreign key.
  EXPECT_NE(text.find("IndentY=20\r\nMine=kept\r\nOutline=2\r\n\r\n[Logo]"), std::string::npos) << text;
  // The Rights section is created only because it is used.
  EXPECT_NE(text.find("[Rights]\r\nApply=1\r\nDataMining=prohibited\r\n"), std::string::npos) << text;
  // RelSize is still at its default and was never in the file, so it is not written.
  EXPECT_EQ(text.find("RelSize"), std::string::npos) << text;
  settings.WaterOutline = 0;
  SaveProfile(path, settings, switches, BatchOptionsOf(settings));
  // Once in the file, a later key stays there even when it returns to its default.
  EXPECT_NE(ReadText(path).find("Outline=0\r\n"), std::string::npos);
}

TEST(Profile, TheShippedSampleProfileLoadsAndSavesUnchanged) {
  TTempDir dir;
  const std::string path = dir.File("sample.prw");
  const std::string sample = ReadText(std::string(VANTORIA_RESOURCES) + "/sample.prw");
  WriteText(path, sample);
  TWatermarkSettings settings = Defaults();
  TMarkSwitches switches;
  LoadProfile(path, settings, kPictures, switches);
  EXPECT_EQ(settings.WaterRelSize, 0);
  EXPECT_FALSE(settings.RightsApply);
  EXPECT_FALSE(settings.ExifStripGps);
  // A copy is saved, since saving records the last profile name in the record it is given.
  TWatermarkSettings again = settings;
  const std::string copy = dir.File("copy.prw");
  SaveProfile(copy, again, switches, BatchOptionsOf(settings));
  const std::string written = ReadText(copy);
  // None of the later keys were used, so none are written, not even their section.
  for (const char* later : {"RelSize", "Outline", "Shadow", "Angle", "Tile", "StripGPS", "[Rights]"})
    EXPECT_EQ(written.find(later), std::string::npos) << later;
}

TEST(Profile, ClampsTheLaterKeysAndDropsAnUnknownDataMiningValue) {
  TWatermarkSettings s = Defaults();
  s.WaterRelSize = -5;
  s.WaterOutline = 99;
  s.WaterAngle = 180;
  s.WaterTileGap = -1;
  s.LogoRelSize = 5000;
  s.RightsDataMining = "maybe";
  s.RobustStrength = 0;
  // Each value outside its range is replaced, and each replacement gives a note; seven values are
  // replaced here, so seven notes come back.
  const std::vector<std::string> notes = ClampProfileValues(s);
  EXPECT_EQ(s.WaterRelSize, 0);
  EXPECT_EQ(s.WaterOutline, 20);
  EXPECT_EQ(s.WaterAngle, 90);
  EXPECT_EQ(s.WaterTileGap, 0);
  EXPECT_EQ(s.LogoRelSize, 1000);
  EXPECT_EQ(s.RightsDataMining, "");
  EXPECT_EQ(s.RobustStrength, 1);
  // The angle's note is the third and the strength's the sixth; the data-mining note comes last.
  ASSERT_EQ(notes.size(), 7u);
  EXPECT_EQ(notes[2], "[Water] Angle=180 is outside -90 to 90; 90 is used");
  EXPECT_EQ(notes[5], "[Robust] Strength=0 is outside 1 to 10; 1 is used");
  EXPECT_NE(notes[6].find("[Rights] DataMining=maybe is none of unspecified, allowed"), std::string::npos);
  TWatermarkSettings known = Defaults();
  known.RightsDataMining = "prohibited-genai-training";
  // A known data-mining value in otherwise default settings gives no note.
  EXPECT_TRUE(ClampProfileValues(known).empty());
}

// The README's example of the later keys is a profile that gives what its table says.
TEST(Profile, TheReadmesExampleProfileLoadsAsDocumented) {
  const std::string readme = ReadText(std::string(VANTORIA_RESOURCES) + "/../README.md");
  // The opening fence "```ini\n" is 7 bytes long, so the profile text starts 7 bytes after begin.
  const size_t begin = readme.find("```ini\n[Water]\n");
  ASSERT_NE(begin, std::string::npos);
  // The search for the closing fence starts after the opening one, so that it cannot find the
  // opening fence itself.
  const size_t end = readme.find("```\n", begin + 7);
  TTempDir dir;
  const std::string path = dir.File("readme.prw");
  WriteText(path, readme.substr(begin + 7, end - begin - 7));
  TWatermarkSettings s = Defaults();
  TMarkSwitches switches;
  LoadProfile(path, s, kPictures, switches);
  // Every value in the README's example lies within its range.
  EXPECT_TRUE(ClampProfileValues(s).empty());
  EXPECT_EQ(s.WaterRelSize, 40);
  EXPECT_EQ(s.WaterOutline, 2);
  EXPECT_TRUE(s.WaterShadow);
  EXPECT_EQ(s.WaterAngle, 30);
  EXPECT_TRUE(s.WaterTile);
  EXPECT_EQ(s.LogoRelSize, 150);
  EXPECT_TRUE(s.ExifStripGps);
  EXPECT_TRUE(s.RightsApply);
  EXPECT_EQ(s.RightsCreator, "Jana Müller");
  EXPECT_EQ(s.RightsDataMining, "prohibited-ai-training");
}
