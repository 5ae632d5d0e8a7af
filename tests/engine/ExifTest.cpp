// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Marking.h"
#include "engine/Watermark.h"
#include "imagelib/ImageFile.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/support/TestUtil.h"

namespace {

struct TExifCase {
  const char* Name;
  // What the image carries.
  const char* OldCopyright;
  const char* OldSoftware;
  const char* OldComment;
  bool HadExif;
  // What is set.
  const char* Copyright;
  bool Overwrite;
  const char* Comment;
  // The outcome.
  const char* Expected[3];
  bool ExpectedFlag;
};

class SetExifFieldsTest : public ::testing::TestWithParam<TExifCase> {};

TEST_P(SetExifFieldsTest, FollowsTheThreeRules) {
  const TExifCase& c = GetParam();
  TIOParams params;
  params.LoadExifMembers(c.OldCopyright, c.OldSoftware, c.OldComment, c.HadExif);
  SetExifFields(params, c.Copyright, kSoftwareName, c.Overwrite, c.Comment);
  EXPECT_EQ(params.Copyright(), c.Expected[0]);
  EXPECT_EQ(params.Software(), c.Expected[1]);
  EXPECT_EQ(params.XPComment(), c.Expected[2]);
  EXPECT_EQ(params.HasExif(), c.ExpectedFlag);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetExifFieldsTest,
    ::testing::Values(
        TExifCase{"NothingGivenStillNamesTheSoftware", "", "", "", false, "", false, "",
                  {"", "Vantoria", ""}, true},
        TExifCase{"CopyrightIntoEmpty", "", "", "", false, "Me", false, "", {"Me", "Vantoria", ""},
                  true},
        TExifCase{"ExistingCopyrightKept", "Old", "", "", true, "Me", false, "",
                  {"Old", "Vantoria", ""}, true},
        TExifCase{"ExistingCopyrightReplaced", "Old", "", "", true, "Me", true, "",
                  {"Me", "Vantoria", ""}, true},
        TExifCase{"EmptyCopyrightNeverClears", "Old", "", "", true, "", true, "",
                  {"Old", "Vantoria", ""}, true},
        TExifCase{"CameraSoftwareKept", "", "Camera FW 1.2", "", true, "", false, "",
                  {"", "Camera FW 1.2", ""}, true},
        TExifCase{"CommentAlwaysReplaced", "", "X", "alt", false, "", false, "neu",
                  {"", "X", "neu"}, true},
        TExifCase{"EverythingPresentChangesNothing", "Old", "X", "alt", false, "", false, "",
                  {"Old", "X", "alt"}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Tag values as exiv2 prints them, one per requested key, or "" when the file lacks the tag.
std::string ExifTag(const std::string& file, const std::string& key, const char* how = "-Pt") {
  std::string value = Run(std::string(kExiv2) + " -q -K " + key + " " + how + " " +
                          ShellQuote(file) + " 2>/dev/null || true");
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

class ExifFileTest : public ::testing::Test {
protected:
  // A JPEG as a camera leaves it: copyright, firmware name and a comment of its own.
  std::string CameraJpeg() {
    TIOParams params;
    params.SetCopyright("Old Owner");
    params.SetSoftware("Camera FW 1.2");
    params.SetXPComment("camera");
    const std::string path = Dir.File("camera.jpg");
    SaveImageFile(path, PatternImage(32, 24), params);
    return path;
  }

  // Loads, sets the fields as the pipeline does, saves under a new name.
  std::string Mark(const std::string& source, const TExifMark& exif,
                   std::optional<TIOParams::TRights> rights = std::nullopt) {
    TImage image;
    TIOParams params;
    LoadImageFile(source, image, params);
    TMarkJob job;
    job.Switches = {.Text = false, .Logo = false, .Hidden = false, .Exif = true};
    job.Exif = exif;
    job.Rights = std::move(rights);
    StampMarks(image, params, job);
    const std::string out = Dir.File("marked-" + std::to_string(++Count) + ".jpg");
    SaveImageFile(out, image, params);
    return out;
  }

  TTempDir Dir;
  int Count = 0;
};

TEST_F(ExifFileTest, PlainJpegGetsTheSoftwareName) {
  const std::string plain = Dir.File("plain.jpg");
  SaveImageFile(plain, PatternImage(32, 24), TIOParams());
  ASSERT_EQ(ExifTag(plain, "Exif.Image.Software"), "");
  const std::string marked = Mark(plain, {});
  EXPECT_EQ(ExifTag(marked, "Exif.Image.Software"), "Vantoria");
  EXPECT_EQ(ExifTag(marked, "Exif.Image.Copyright"), "");
}

TEST_F(ExifFileTest, CameraCopyrightKeptOrReplacedAndFirmwareKept) {
  const std::string camera = CameraJpeg();
  const std::string kept = Mark(camera, {"New Owner", false, ""});
  EXPECT_EQ(ExifTag(kept, "Exif.Image.Copyright"), "Old Owner");
  EXPECT_EQ(ExifTag(kept, "Exif.Image.Software"), "Camera FW 1.2");
  EXPECT_EQ(ExifTag(kept, "Exif.Image.XPComment"), "camera");

  const std::string replaced = Mark(camera, {"New Owner", true, ""});
  EXPECT_EQ(ExifTag(replaced, "Exif.Image.Copyright"), "New Owner");
  EXPECT_EQ(ExifTag(replaced, "Exif.Image.Software"), "Camera FW 1.2");
}

TEST_F(ExifFileTest, CommentWithUmlautsIsStoredAsUtf16InXPComment) {
  const std::string marked = Mark(CameraJpeg(), {"", false, "Grüße"});
  EXPECT_EQ(ExifTag(marked, "Exif.Image.XPComment"), "Grüße");
  // The raw bytes: UTF-16 little-endian code units, then a zero unit.
  EXPECT_EQ(ExifTag(marked, "Exif.Image.XPComment", "-Pv"),
            "71 0 114 0 252 0 223 0 101 0 0 0");
  EXPECT_EQ(ExifTag(marked, "Exif.Photo.UserComment"), "");
}

// exiftool as the independent reader: the copyright in EXIF, XMP and IPTC, "-" where absent.
std::string CopyrightPlaces(const std::string& file) {
  return Run(std::string(kExiftool) + " -f -s3 -EXIF:Copyright -XMP-dc:Rights " +
             "-IPTC:CopyrightNotice " + ShellQuote(file));
}

// A file states one copyright: the one the program sets goes into all three places, and a
// copyright in any of them counts as the file's own.
TEST_F(ExifFileTest, CopyrightIsOneInExifXmpAndIptc) {
  // 65 bytes: the IPTC notice holds 64, and is cut before the "ü" that would not fit whole.
  const std::string longText = "© 2026 Bildagentur Nordlicht GmbH & Co. KG, alle Rechte beim Jü";
  ASSERT_EQ(longText.size(), 65u);
  struct TCase {
    const char* Name;
    std::vector<std::string> Old;  // exiv2 -M commands for the source
    std::string Copyright;
    bool Overwrite;
    std::string Expected;
  };
  const TCase cases[] = {
      {"none: set everywhere", {}, "New", false, "New\nNew\nNew\n"},
      {"only in XMP: kept", {"set Xmp.dc.rights lang=x-default Old"}, "New", false, "-\nOld\n-\n"},
      {"only in IPTC: kept", {"set Iptc.Application2.Copyright Old"}, "New", false, "-\n-\nOld\n"},
      {"all three: replaced",
       {"set Exif.Image.Copyright Ascii Old", "set Xmp.dc.rights lang=x-default Old",
        "set Iptc.Application2.Copyright Old"},
       "New", true, "New\nNew\nNew\n"},
      {"umlauts", {"set Iptc.Application2.Copyright Old"}, "© Jörg Grüner", true,
       "© Jörg Grüner\n© Jörg Grüner\n© Jörg Grüner\n"},
      {"longer than IPTC holds", {}, longText, false,
       longText + "\n" + longText + "\n" + longText.substr(0, 63) + "\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = Dir.File("source.jpg");
    SaveImageFile(source, PatternImage(32, 24), TIOParams());
    if (!c.Old.empty()) {
      std::string command = kExiv2;
      for (const std::string& m : c.Old) command += " -M" + ShellQuote(m);
      ::Run(command + " " + ShellQuote(source));
    }
    EXPECT_EQ(CopyrightPlaces(Mark(source, {c.Copyright, c.Overwrite, ""})), c.Expected);
  }
}

// ---------------------------------------------------------------------------------------------

// The rights follow the copyright's overwrite rule member by member: a member given replaces the
// file's when the file states none or overwrite is set, and an empty one never clears. Members
// not given keep what the file states.
struct TRightsCase {
  const char* Name;
  const char* FileCreator;
  const char* GivenCreator;
  bool Overwrite;
  const char* ExpectedCreator;
};

class SetRightsFieldsTest : public ::testing::TestWithParam<TRightsCase> {};

TEST_P(SetRightsFieldsTest, MergesMemberByMember) {
  const TRightsCase& c = GetParam();
  TIOParams params;
  TIOParams::TRights file;
  file.Creator = c.FileCreator;
  file.Credit = "File Credit";
  params.LoadRights(file);
  TIOParams::TRights given;
  given.Creator = c.GivenCreator;
  given.WebStatement = "https://given.example/";
  SetRightsFields(params, given, c.Overwrite);

  EXPECT_TRUE(params.RightsAssigned());
  EXPECT_EQ(params.Rights().Creator, c.ExpectedCreator);
  EXPECT_EQ(params.Rights().Credit, "File Credit");
  EXPECT_EQ(params.Rights().WebStatement, "https://given.example/");
  // The creator goes into EXIF Artist too, so a file without EXIF gets a block.
  EXPECT_EQ(params.HasExif(), *c.ExpectedCreator != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetRightsFieldsTest,
    ::testing::Values(TRightsCase{"FileStatesNoneGivenTaken", "", "New", false, "New"},
                      TRightsCase{"FilesKeptWithoutOverwrite", "Old", "New", false, "Old"},
                      TRightsCase{"FilesReplacedWithOverwrite", "Old", "New", true, "New"},
                      TRightsCase{"EmptyNeverClears", "Old", "", true, "Old"},
                      TRightsCase{"NoneAnywhere", "", "", true, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// exiftool as the independent reader: the creator in EXIF, XMP and IPTC, "-" where absent.
std::string CreatorPlaces(const std::string& file) {
  return Run(std::string(kExiftool) + " -f -s3 -EXIF:Artist -XMP-dc:Creator -IPTC:By-line " +
             ShellQuote(file));
}

// Through the pipeline: the file's creator, wherever it states it, is the one the rule weighs,
// and the result states one creator in all three places.
TEST_F(ExifFileTest, CreatorIsOneInExifXmpAndIptc) {
  if (!std::filesystem::exists(kExiftool)) GTEST_SKIP() << kExiftool << " is not installed";
  struct TCase {
    const char* Name;
    std::vector<std::string> Old;  // exiv2 -M commands for the source
    bool Overwrite;
    std::string Expected;
  };
  const TCase cases[] = {
      {"none: set everywhere", {}, false, "Jörg Grüner\nJörg Grüner\nJörg Grüner\n"},
      {"only in IPTC: kept", {"set Iptc.Application2.Byline Old"}, false, "Old\nOld\nOld\n"},
      {"in all three: replaced",
       {"set Exif.Image.Artist Ascii Old", "set Xmp.dc.creator XmpSeq Old",
        "set Iptc.Application2.Byline Old"},
       true,
       "Jörg Grüner\nJörg Grüner\nJörg Grüner\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = Dir.File("source.jpg");
    SaveImageFile(source, PatternImage(32, 24), TIOParams());
    if (!c.Old.empty()) {
      std::string command = kExiv2;
      for (const std::string& m : c.Old) command += " -M" + ShellQuote(m);
      ::Run(command + " " + ShellQuote(source));
    }
    TIOParams::TRights rights;
    rights.Creator = "Jörg Grüner";
    EXPECT_EQ(CreatorPlaces(Mark(source, {"", c.Overwrite, ""}, rights)), c.Expected);
  }
}

// The settings' switch reaches the written file: no GPS left in EXIF or XMP.
TEST_F(ExifFileTest, StripGpsSettingLeavesNoGps) {
  const std::string source = Dir.File("gps.jpg");
  SaveImageFile(source, PatternImage(32, 24), TIOParams());
  ::Run(std::string(kExiv2) + " -M" + ShellQuote("set Exif.GPSInfo.GPSLatitude 52/1 31/1 0/1") +
        " -M" + ShellQuote("set Xmp.exif.GPSLatitude 52,31.0N") + " -M" +
        ShellQuote("set Exif.Image.Make Canon") + " " + ShellQuote(source));
  for (const bool strip : {true, false}) {
    SCOPED_TRACE(strip ? "stripped" : "kept");
    TWatermarkSettings settings;
    settings.ExifStripGps = strip;
    TImage image;
    TIOParams params;
    LoadImageFile(source, image, params);
    StampMarks(image, params,
               MarkJobFromSettings(settings, {false, false, false, false}, nullptr, {}));
    const std::string out = Dir.File("out.jpg");
    SaveImageFile(out, image, params);
    EXPECT_EQ(ExifTag(out, "Exif.Image.Make"), "Canon");
    EXPECT_EQ(ExifTag(out, "Exif.GPSInfo.GPSLatitude", "-Pv").empty(), strip);
    EXPECT_EQ(ExifTag(out, "Xmp.exif.GPSLatitude", "-Pv").empty(), strip);
  }
}

}  // namespace
