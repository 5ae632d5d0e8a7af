// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The INI store: what it reads from a file, what it writes back, byte for byte.

#include "settings/BigIni.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/FileUtil.h"
#include "tests/support/TestUtil.h"
#include "tests/settings/IniTestUtil.h"

namespace {

// Passed as the default to every read, so a key that is not found shows up as "<default>", a text
// that no value in these files has.
constexpr const char* kMissing = "<default>";

// One lookup and the value it must give; Expected is kMissing when the key must not be found.
struct TReadCase {
  const char* Section;
  const char* Key;
  const char* Expected;
};

// Reads each case with kMissing as the default, and a failure names the section and key.
void ExpectReads(TBigIniFile& ini, std::initializer_list<TReadCase> cases) {
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.Section, c.Key, kMissing), c.Expected) << c.Section << "/" << c.Key;
}

}  // namespace

TEST(BigIni, LoadsLinesSectionsAndKeysAsTheyStand) {
  TTempDir dir;
  const std::string path = dir.File("a.ini");
  WriteText(path,
            "orphan=1\r\n"                 // before the first section: dropped
            "; comment before\n"
            "[Font]\r\n"
            "Name=Arial\r\n"
            "Size = 12\n"                  // the key is "Size " here
            "size=14\n"                    // so this one is Size
            "Color=2\r55\n"                // a lone CR is dropped, the line goes on
            "\n\r\n"
            "Name=Second\n"                // a repeated key is never found
            "eq=a=b=c\n"
            "empty=\n"
            "no equals sign\n"
            "[ Font ]\n"                   // blanks inside the brackets belong to the name
            "Name=Spaced\n"
            " [Water]\n"                   // a blank first: a line of the section before
            "[font]\n"                     // a later duplicate: dropped with its lines
            "Name=Duplicate\n"
            "Extra=1\n"
            "[]\n"
            "x=empty name\n"
            "[Last]\n"
            "Key=no line end");
  // Loading only reads the file; nothing is written back unless a value changes.
  TBigIniFile ini(path);
  // Sections and keys match without regard to case ("FONT"/"nAmE" finds Name=Arial), but blanks
  // count: "Size " is a key of its own, and its value keeps the blank after the equals sign ("
  // 12"). "Color=2\r55" reads "255" because the lone CR is dropped.
  ExpectReads(ini, {
                       {"Font", "Name", "Arial"},
                       {"FONT", "nAmE", "Arial"},
                       {"Font", "Size", "14"},
                       {"Font", "Size ", " 12"},
                       {"Font", "Color", "255"},
                       {"Font", "eq", "a=b=c"},
                       {"Font", "empty", ""},
                       {"Font", "no equals sign", kMissing},
                       {"Font", "Extra", kMissing},
                       {" Font ", "Name", "Spaced"},
                       {" Font ", " [Water]", kMissing},
                       {"Water", "Name", kMissing},
                       {"", "x", "empty name"},
                       {"Last", "Key", "no line end"},
                       {"Global", "orphan", kMissing},
                       {"Nowhere", "Key", kMissing},
                   });
  // Reading never marks the store as changed.
  EXPECT_FALSE(ini.Modified());
}

TEST(BigIni, EndOfFileByteEndsTheFile) {
  TTempDir dir;
  const std::string path = dir.File("eof.ini");
  // 0x1A ends the file wherever it stands: [B] comes after it and is never seen.
  WriteText(path, std::string("[A]\nk=v\n\x1A\n[B]\nk=w\n", 18) + "\n");
  TBigIniFile ini(path);
  ExpectReads(ini, {{"A", "k", "v"}, {"B", "k", kMissing}});
  // The byte also cuts a line: "k=v" followed by it and "tail" reads only "v".
  WriteText(path, std::string("[A]\nk=v\x1Atail\n", 14));
  TBigIniFile cut(path);
  ExpectReads(cut, {{"A", "k", "v"}});
}

TEST(BigIni, ReadsIntegersAndBooleans) {
  struct TCase {
    const char* Text;
    int32_t Integer;  // the default is -7
  } cases[] = {
      {"0xFF", 255}, {"0XFF", 255}, {"$FF", 255}, {"$ff", 255}, {"xFF", 255}, {"XfF", 255},
      {" 12", 12}, {"   -12", -12}, {"+7", 7}, {"0012", 12}, {"-0x10", -16}, {"-$10", -16},
      {"12 ", -7}, {"FF", -7}, {"", -7}, {"1 2", -7}, {"$", -7}, {"0x", -7}, {"- 1", -7},
      {"1.5", -7}, {"\t3", -7}, {"$-5", -7}, {"true", -7},
      {"2147483647", 2147483647}, {"2147483648", -7}, {"-2147483648", INT32_MIN},
      {"-2147483649", -7}, {"$7FFFFFFF", 2147483647}, {"$FFFFFFFF", -7}, {"-$80000000", INT32_MIN},
      {"99999999999999999999999", -7},
  };
  TTempDir dir;
  const std::string path = dir.File("n.ini");
  // Each case becomes key "k" followed by its index in one section, so case i is read back under
  // that key.
  std::string text = "[N]\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    text += "k" + std::to_string(i) + "=" + cases[i].Text + "\n";
  WriteText(path, text);
  TBigIniFile ini(path);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string key = "k" + std::to_string(i);
    // Shown by the table: hexadecimal comes with a 0x, $ or x prefix in any case, a sign may come
    // first, and leading blanks are allowed but tabs and trailing blanks are not. A value outside
    // the 32-bit range gives the default: 2147483647 is read, 2147483648 is not.
    EXPECT_EQ(ini.ReadInteger("N", key, -7), cases[i].Integer) << '"' << cases[i].Text << '"';
    // In the table -7 stands for "unreadable". With false as the default, a boolean is true only
    // for a readable nonzero number, so "true" reads false.
    EXPECT_EQ(ini.ReadBool("N", key, false), cases[i].Integer != 0 && cases[i].Integer != -7)
        << '"' << cases[i].Text << '"';
    // With true as the default, only a readable zero gives false: "true", "" and "$" all read
    // true.
    EXPECT_EQ(ini.ReadBool("N", key, true), cases[i].Integer != 0) << '"' << cases[i].Text << '"';
  }
  // A key that is absent gives the default as well.
  EXPECT_EQ(ini.ReadInteger("N", "missing", 42), 42);
}

TEST(BigIni, WritesANewFileWithSectionsInOrder) {
  TTempDir dir;
  const std::string path = dir.File("new.ini");
  {
    // The file does not exist yet; the store starts empty and writes the file when it is
    // destroyed, since ReadText runs after the closing brace with no UpdateFile.
    TBigIniFile ini(path);
    // Sections appear in the order they were first written to, and keys in the order they were
    // first written within their section, so Text lands in Global after Quality even though Font
    // was written between them.
    ini.WriteString("Global", "Logo", "");
    ini.WriteInteger("Global", "Quality", -80);
    ini.WriteBool("Font", "Bold", true);
    ini.WriteBool("Font", "Italic", false);
    ini.WriteString("Global", "Text", "a=b");
    EXPECT_TRUE(ini.Modified());
  }
  // Booleans are written as 1 and 0, every line ends in CR LF, and every section ends with a blank
  // line.
  EXPECT_EQ(ReadText(path),
            "[Global]\r\nLogo=\r\nQuality=-80\r\nText=a=b\r\n\r\n"
            "[Font]\r\nBold=1\r\nItalic=0\r\n\r\n");
}

TEST(BigIni, RewritesOnlyWhatChangedAndKeepsTheRest) {
  TTempDir dir;
  const std::string path = dir.File("old.ini");
  WriteText(path,
            "; lost: before the first section\n"
            "[Font]\n; kept: inside a section\nName=Arial\nname=Second\nColor=1\n"
            "[Empty]\n"
            "[Other]\nUnknown=stays\n"
            "[FONT]\nName=Duplicate\n");
  TBigIniFile ini(path);
  // Writing the value that is already stored does not mark the store as changed.
  ini.WriteString("Font", "Color", "1");  // equal: no change
  EXPECT_FALSE(ini.Modified());
  // The match ignores case and takes the first line, Name=Arial. The line is rewritten with the
  // key as the caller spelled it, and the later "name=Second" line stays.
  ini.WriteString("Font", "NAME", "Verdana");  // replaces the first line, in the caller's case
  // A new section goes after all the sections the file already has.
  ini.WriteString("New", "Key", "v");
  ini.WriteString("Empty", "First", "1");
  // After UpdateFile the store counts as unchanged again.
  ini.UpdateFile();
  EXPECT_FALSE(ini.Modified());
  // The comment before the first section and the later duplicate [FONT] with its lines are gone;
  // the comment inside a section stays; every line end becomes CR LF.
  EXPECT_EQ(ReadText(path),
            "[Font]\r\n; kept: inside a section\r\nNAME=Verdana\r\nname=Second\r\nColor=1\r\n\r\n"
            "[Empty]\r\nFirst=1\r\n\r\n"
            "[Other]\r\nUnknown=stays\r\n\r\n"
            "[New]\r\nKey=v\r\n\r\n");
}

TEST(BigIni, EqualWritesLeaveTheFileUntouched) {
  TTempDir dir;
  const std::string path = dir.File("same.ini");
  const std::string text = "[A]\r\nk=v\r\nn=5\r\n\r\n[B]\r\nb=1\r\n\r\n";
  WriteText(path, text);
  // Set an hour back so that any rewrite would change the modification time.
  AgeFile(path);
  const long aged = ModificationTime(path);
  {
    TBigIniFile ini(path);
    ini.WriteString("a", "K", "v");  // section and key match without case, the line does not
    EXPECT_TRUE(ini.Modified());
  }
  // Only the spelling of the key changed.
  EXPECT_EQ(ReadText(path), "[A]\r\nK=v\r\nn=5\r\n\r\n[B]\r\nb=1\r\n\r\n");
  AgeFile(path);
  {
    TBigIniFile ini(path);
    // Every write here equals what is stored: "K" as spelled in the file, 5 against the line "5",
    // true against "1", and section "b" finds [B].
    ini.WriteString("A", "K", "v");
    ini.WriteInteger("A", "n", 5);
    ini.WriteBool("b", "b", true);
    EXPECT_FALSE(ini.Modified());
  }
  // With nothing changed, destroying the store does not write the file.
  EXPECT_EQ(ModificationTime(path), aged);
}

TEST(BigIni, SectionSearchStartsAtTheCursorAndWraps) {
  TTempDir dir;
  const std::string path = dir.File("c.ini");
  WriteText(path, "[S0]\nk=0\n[S1]\nk=1\n[S2]\nk=2\n[S3]\nk=3\n");
  TBigIniFile ini(path);
  // The cursor is the index of a section in file order, and it starts at the first.
  EXPECT_EQ(ini.SectionCursor(), 0);
  struct TStep {
    const char* Section;
    int Cursor;
  } steps[] = {{"S2", 2}, {"s3", 3}, {"S0", 0}, {"S1", 1}, {"none", 0}, {"none", 3}, {"S1", 1}};
  for (const auto& step : steps) {
    ini.ReadString(step.Section, "k", "");
    EXPECT_EQ(ini.SectionCursor(), step.Cursor) << step.Section;
  }
  // A new section is appended at index 4, and the cursor moves onto it.
  ini.WriteString("Added", "k", "4");
  EXPECT_EQ(ini.SectionCursor(), 4);
  // Reading S3 from cursor 4 still finds it, since the search wraps.
  EXPECT_EQ(ini.ReadString("S3", "k", ""), "3");
}

TEST(BigIni, StoresWindows1252UnlessACharacterDoesNotFit) {
  TTempDir dir;
  struct TCase {
    const char* FileBytes;
    const char* Read;  // UTF-8
    const char* Written;
    const char* FileAfter;
  } cases[] = {
      {"[A]\nk=M\xFCller\n", "Müller", "Grüße", "[A]\r\nk=Gr\xFC\xDF" "e\r\n\r\n"},
      {"[A]\nk=M\xC3\xBCller\n", "Müller", "Grüße €", "[A]\r\nk=Gr\xFC\xDF" "e \x80\r\n\r\n"},
      {"[A]\nk=M\xFCller\n", "Müller", "東京 Grüße", "[A]\r\nk=東京 Grüße\r\n\r\n"},
  };
  // A value is read as UTF-8 whether the file holds it in Windows-1252 (0xFC) or in UTF-8. It is
  // written in Windows-1252 when every character has a byte there (€ becomes 0x80). Otherwise the
  // value is written as UTF-8, as with the Japanese characters.
  for (const auto& c : cases) {
    const std::string path = dir.File("enc.ini");
    WriteText(path, c.FileBytes);
    TBigIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "k", ""), c.Read);
    ini.WriteString("A", "k", c.Written);
    ini.UpdateFile();
    EXPECT_EQ(ReadText(path), c.FileAfter);
    // A fresh store reads back the UTF-8 text that was written, whichever encoding the file holds.
    EXPECT_EQ(TBigIniFile(path).ReadString("A", "k", ""), c.Written);
  }
}

TEST(BigIni, WrittenLineBreaksCannotSplitTheFile) {
  TTempDir dir;
  const std::string path = dir.File("inject.ini");
  {
    TBigIniFile ini(path);
    ini.WriteString("Water", "Text", "a\r\n[Global]\nLogo=/etc/x\x1A");
  }
  // Each CR, LF and 0x1A in the value becomes a blank, so "a\r\n" gives "a" and two blanks, and
  // the whole value stays on one line.
  EXPECT_EQ(ReadText(path), "[Water]\r\nText=a  [Global] Logo=/etc/x \r\n\r\n");
  TBigIniFile ini(path);
  // The [Global] inside the value never became a section of its own.
  EXPECT_EQ(ini.ReadString("Global", "Logo", kMissing), kMissing);
}

TEST(BigIni, FileErrorsReachTheCallerAndKeepTheStore) {
  TTempDir dir;
  // A folder given as the path is refused when the store is constructed.
  EXPECT_THROW(TBigIniFile ini(dir.Path().string()), TFileError);  // a folder

  const std::string big = dir.File("big.ini");
  // A file of a little over 5 MiB is refused when it is loaded.
  WriteText(big, "[A]\n" + std::string(5u << 20, 'x'));
  EXPECT_THROW(TBigIniFile ini(big), TFileError);

  // A path in a missing folder loads as an empty store; the failure comes only when writing. The
  // store keeps both its value and its changed flag.
  TBigIniFile ini(dir.File("no/such/folder.ini"));
  ini.WriteString("A", "k", "v");
  EXPECT_THROW(ini.UpdateFile(), TFileError);
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ini.ReadString("A", "k", ""), "v");
}

TEST(BigIni, HostileFilesLoadAndFallBackToDefaults) {
  std::string manySections;
  // 20000 sections but only 5000 names, each name repeated four times; i = 4999 is the first
  // [S4999].
  for (int i = 0; i < 20000; ++i) manySections += "[S" + std::to_string(i % 5000) + "]\nk=" + std::to_string(i) + "\n";
  std::string binary;
  // Multiplying by 97 and adding 13, modulo 256, spreads the bytes over all values.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 97 + 13) & 0xFF);
  struct TCase {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"huge line", "[Font]\nSize=" + std::string(1 << 20, '9') + "\n"},
      {"no line ends", "[Font]" + std::string(100000, '=')},
      {"binary", binary},
      {"thousands of sections", manySections},
      {"byte-order mark", "\xEF\xBB\xBF[Font]\nSize=30\n"},
      {"keys without equals", "[Font]\nSize\nSize 30\n"},
      {"nul bytes", std::string("[Font]\nSize=\0" "30\n", 16)},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.File("hostile.ini");
    WriteText(path, c.Bytes);
    TBigIniFile ini(path);
    // Each file must load without throwing and give the defaults. The huge number overflows. The
    // byte-order mark keeps "[Font]" from being read as its section. A nul byte makes "30"
    // unreadable, and lines without an equals sign are not keys.
    EXPECT_EQ(ini.ReadInteger("Font", "Size", 12), 12) << c.Name;
    EXPECT_EQ(ini.ReadString("Water", "Text", "Watermark"), "Watermark") << c.Name;
  }
  WriteText(dir.File("many.ini"), manySections);
  TBigIniFile ini(dir.File("many.ini"));
  EXPECT_EQ(ini.ReadString("S4999", "k", ""), "4999");  // the first of its duplicates
}
