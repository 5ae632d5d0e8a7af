// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/OutputNaming.h"
#include "imagelib/FileTypes.h"
#include "tests/support/TestUtil.h"

namespace {

constexpr int32_t kTif = 0, kPng = 6, kJ2k = 11;

struct TNameCase {
  const char* Source;
  TNameMode Mode;
  bool Keep;
  int32_t NewFormat;
  const char* Expected;
};

TEST(OutputNamingTest, NamesBesideTheSource) {
  const TNameCase cases[] = {
      {"/f/Urlaub.jpg", TNameMode::Suffix, true, 0, "/f/Urlaub_w.jpg"},
      {"/f/Urlaub.jpg", TNameMode::Suffix, false, kPng, "/f/Urlaub_w.png"},
      {"/f/a.b.c.tif", TNameMode::Suffix, true, 0, "/f/a.b.c_w.tif"},
      // A dot in a folder name is no extension.
      {"/f/my.folder/photo", TNameMode::Suffix, true, 0, "/f/my.folder/photo_w"},
      {"/f/my.folder/photo", TNameMode::Suffix, false, kJ2k, "/f/my.folder/photo_w.j2k"},
      {"photo", TNameMode::Suffix, true, 0, "photo_w"},
      {"/f/Urlaub_w.jpg", TNameMode::Suffix, true, 0, "/f/Urlaub_w_w.jpg"},
      {"/f/Urlaub.jpg", TNameMode::Overwrite, true, kPng, "/f/Urlaub.jpg"},
      // Converting with overwrite writes beside the source; the source stays.
      {"/f/Urlaub.jpg", TNameMode::Overwrite, false, kPng, "/f/Urlaub.png"},
      {"/f/my.folder/photo", TNameMode::Overwrite, false, kTif, "/f/my.folder/photo.tif"},
      // An index outside the list converts nothing.
      {"/f/Urlaub.jpg", TNameMode::Overwrite, false, 17, "/f/Urlaub.jpg"},
      {"/f/Urlaub.jpg", TNameMode::Suffix, false, -1, "/f/Urlaub_w.jpg"},
      // Photos that can only be read keep their type as JPEG; converted they go as asked.
      {"/f/DSC_0001.NEF", TNameMode::Overwrite, true, 0, "/f/DSC_0001.jpg"},
      {"/f/IMG_0001.HEIC", TNameMode::Suffix, true, 0, "/f/IMG_0001_w.jpg"},
      {"/f/IMG_0001.dng", TNameMode::Suffix, false, kPng, "/f/IMG_0001_w.png"},
  };
  for (const auto& c : cases) {
    const TOutputOptions options{c.Mode, "", c.Keep, c.NewFormat};
    const auto path = OutputPath(c.Source, options, nullptr);
    ASSERT_TRUE(path) << c.Source;
    EXPECT_EQ(*path, c.Expected) << c.Source << " mode " << static_cast<int>(c.Mode);
  }
}

TEST(OutputNamingTest, TargetFolderAsksOnlyWhenItIsTheSourceFolder) {
  TTempDir dir;
  std::filesystem::create_directories(dir.Path() / "photos");
  std::filesystem::create_directories(dir.Path() / "Photos");
  std::filesystem::create_directories(dir.Path() / "out");
  std::filesystem::create_directory_symlink(dir.Path() / "photos", dir.Path() / "link");
  const std::string source = dir.File("photos/Urlaub.jpg");
  struct TCase {
    std::string Target;
    bool Answer;
    bool Asked;
    std::string Expected;  // "" when not written
  };
  const std::vector<TCase> cases = {
      {dir.File("out"), true, false, dir.File("out/Urlaub.jpg")},
      {dir.File("out/"), true, false, dir.File("out/Urlaub.jpg")},
      // Names differing only in case are two folders on this file system.
      {dir.File("Photos/"), true, false, dir.File("Photos/Urlaub.jpg")},
      {dir.File("photos/"), true, true, source},
      {dir.File("photos/"), false, true, ""},
      {dir.File("out/../photos"), true, true, source},
      {dir.File("link/"), false, true, ""},
  };
  for (const auto& c : cases) {
    int asked = 0;
    std::string askedName;
    const TSameDirQuestion question = [&](const std::string& name) {
      ++asked;
      askedName = name;
      return c.Answer;
    };
    const auto path = OutputPath(source, {TNameMode::ToDir, c.Target, true, 0}, question);
    EXPECT_EQ(path.value_or(""), c.Expected) << c.Target;
    EXPECT_EQ(asked, c.Asked ? 1 : 0) << c.Target;
    if (c.Asked) {
      EXPECT_EQ(askedName, "Urlaub.jpg");
    }
  }
  // Yes with a conversion writes beside the source.
  const auto converted = OutputPath(source, {TNameMode::ToDir, dir.File("photos"), false, kPng},
                                    [](const std::string&) { return true; });
  EXPECT_EQ(converted.value_or(""), dir.File("photos/Urlaub.png"));
  // No one to ask: the source is not overwritten.
  EXPECT_FALSE(OutputPath(source, {TNameMode::ToDir, dir.File("photos"), true, 0}, nullptr));
}

// The entry texts themselves are checked with the file-type table; the list is that table's
// output types, in order, and each entry's extension is its text up to the first blank.
TEST(OutputNamingTest, FileTypeListFollowsTheTable) {
  std::vector<std::string> expected;
  for (const TFileType* type : OutputFileTypes()) expected.push_back(FileTypeEntryText(*type));
  ASSERT_EQ(expected.size(), 17u);
  EXPECT_EQ(BuildFileTypeList(), expected);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(OutputExtension(static_cast<int32_t>(i)),
              expected[i].substr(0, expected[i].find(' ')));
  EXPECT_EQ(OutputExtension(-1), "");
  EXPECT_EQ(OutputExtension(17), "");
  EXPECT_EQ(ConversionType({TNameMode::Suffix, "", false, 2}), TFileTypeId::Jpeg);
  EXPECT_EQ(ConversionType({TNameMode::Suffix, "", true, 2}), TFileTypeId::None);
}

TEST(OutputNamingTest, OnlyExifTaggingKeepsTheLoadedJpegQuality) {
  struct TCase {
    TMarkSwitches Switches;
    int Expected;
  };
  const TCase cases[] = {
      {{false, false, false, true}, 93},  {{true, false, false, true}, 80},
      {{false, true, false, true}, 80},   {{false, false, true, true}, 80},
      {{false, false, false, false}, 80}, {{true, true, true, true}, 80},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OutputJpegQuality(93, 80, c.Switches), c.Expected)
        << c.Switches.Text << c.Switches.Logo << c.Switches.Hidden << c.Switches.Exif;
}

}  // namespace
