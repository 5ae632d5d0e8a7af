// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Placeholders in the texts of a mark: resolved from a photo's facts, everything else as written.

#include <gtest/gtest.h>

#include <sys/time.h>

#include <string>

#include "engine/Placeholders.h"
#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

TEST(Placeholders, ResolveFromThePhotosFacts) {
  TPhotoFacts facts;
  facts.FileName = "IMG_0042.JPG";
  facts.Width = 6000;
  facts.Height = 4000;
  facts.Artist = "Jana Müller";
  facts.Make = "Canon";
  facts.Model = "Canon EOS R6";
  facts.DateTimeOriginal = "2024:07:21 18:03:11";
  facts.FileDate = "2026:12:01 09:00:00";
  TPhotoFacts undated = facts;
  undated.DateTimeOriginal = "";
  TPhotoFacts nothing;
  nothing.DateTimeOriginal = "0000:00:00 00:00:00";  // what some cameras write without a clock
  const struct {
    const char* Text;
    const TPhotoFacts& Facts;
    const char* Expected;
  } cases[] = {
      {"© {year} {exif:Artist}", facts, "© 2024 Jana Müller"},
      {"{date} {filename} {width}x{height}", facts, "2024-07-21 IMG_0042.JPG 6000x4000"},
      {"{exif:Make} {exif:Model}, {exif:DateTimeOriginal}", facts,
       "Canon Canon EOS R6, 2024:07:21 18:03:11"},
      {"{year}, {date}", undated, "2026, 2026-12-01"},  // the file's date without a capture date
      {"({year})", nothing, "()"},
      {"{{year}} {{}} }}{{", facts, "{year} {} }{"},
      {"{Year} {exif:GPS} {unknown} {year", facts, "{Year} {exif:GPS} {unknown} {year"},
      {"Watermark", facts, "Watermark"},
      {"{", facts, "{"},
      {"}", facts, "}"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolvePlaceholders(c.Text, c.Facts), c.Expected) << c.Text;
}

// The facts come from the file as loaded: its name, size, EXIF fields and, without a capture
// date, its modification time.
TEST(Placeholders, TheFactsOfALoadedPhoto) {
  TTempDir dir;
  const std::string path = dir.File("Urlaub 2019.jpg");
  SaveImageFile(path, MakeTestImage(64, 48), TIOParams{});
  ::Run(std::string(kExiv2) + " -M'set Exif.Image.Make NIKON CORPORATION' " +
      "-M'set Exif.Image.Model NIKON D750' -M'set Exif.Photo.DateTimeOriginal 2019:08:02 07:15:00' " +
      ShellQuote(path));
  TImage image;
  TIOParams params;
  LoadImageFile(path, image, params);
  TPhotoFacts facts = PhotoFactsOf(path, image, params);
  EXPECT_EQ(facts.FileName, "Urlaub 2019.jpg");
  EXPECT_EQ(facts.Width, 64);
  EXPECT_EQ(facts.Height, 48);
  EXPECT_EQ(facts.Make, "NIKON CORPORATION");
  EXPECT_EQ(facts.Model, "NIKON D750");
  EXPECT_EQ(facts.Artist, "");
  EXPECT_EQ(ResolvePlaceholders("{date}", facts), "2019-08-02");

  const std::string plain = dir.File("plain.png");
  SaveImageFile(plain, MakeTestImage(8, 8), TIOParams{});
  struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};  // 2023-11-14 UTC
  ASSERT_EQ(::utimes(plain.c_str(), times), 0);
  LoadImageFile(plain, image, params);
  facts = PhotoFactsOf(plain, image, params);
  EXPECT_EQ(ResolvePlaceholders("{year}", facts), "2023");
  EXPECT_EQ(facts.Make, "");
}

}  // namespace
