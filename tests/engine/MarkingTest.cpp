// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/HiddenText.h"
#include "engine/Marking.h"
#include "engine/RobustMark.h"
#include "engine/Watermark.h"
#include "tests/engine/EngineTestUtil.h"

namespace {

class MarkingTest : public ::testing::Test {
protected:
  MarkingTest() : Photo(PatternImage(320, 240)), Logo(PatternImage(60, 40)) {
    Logo.AddAlpha(200);
    PhotoParams.SetCopyright("Opened");
    // Logo and text both sit at position 0 with indents 10 and 12, so the text is drawn over the
    // logo and the order of the two steps shows in the pixels.
    Job.Logo = {&Logo, 0, 150, 10, 10, true};
    Job.Text = {"Überlappung", {"DejaVu Sans", 14, 0x00FFFF, {}}, 0, 180, 12, 12};
    Job.HiddenText = "versteckt";
    Job.Exif = {"Neu", true, "Kommentar"};
  }

  TImage Photo;
  TIOParams PhotoParams;
  TImage Logo;
  TMarkJob Job;
};

// Logo, then text over it, then the hidden text, then EXIF: exactly the single steps.
TEST_F(MarkingTest, StampsLogoTextHiddenTextAndExifInThatOrder) {
  TImage image;
  TIOParams params;
  // Restores the photo and its metadata into an empty image and empty parameters.
  RestoreImage(Photo, PhotoParams, image, params);
  const TMarkRects rects = StampMarks(image, params, Job);

  TImage expected = Photo;
  TIOParams expectedParams = PhotoParams;
  const auto logoRect = StampLogo(expected, {&Logo, 0, 150, 10, 10, true});
  const TRect textRect =
      StampText(expected, {Job.Text.Text, Job.Text.Font, 0, 180, 12, 12});
  WriteHiddenText(expected, "versteckt");
  // StampMarks writes "Vantoria" as the software on its own, so the hand-made step passes it
  // explicitly.
  SetExifFields(expectedParams, "Neu", "Vantoria", true, "Kommentar");

  // Equal bytes show the same steps in the same order, because the text overlaps the logo.
  EXPECT_EQ(image.Data(), expected.Data());
  EXPECT_EQ(rects.Logo, logoRect);
  EXPECT_EQ(rects.Text, textRect);
  EXPECT_EQ(ReadHiddenText(image), "versteckt");
  EXPECT_EQ(params.Copyright(), "Neu");
  EXPECT_EQ(params.Software(), "Vantoria");
  EXPECT_EQ(params.XPComment(), "Kommentar");
  EXPECT_TRUE(params.HasExif());
}

TEST_F(MarkingTest, AllKindsOffLeaveTheOpenedImageAndItsMetadata) {
  Job.Switches = {false, false, false, false};
  // The image starts at 5×5, so the equality below also shows that the restore sized it to the
  // photo.
  TImage image = PatternImage(5, 5);
  TIOParams params;
  RestoreImage(Photo, PhotoParams, image, params);
  const TMarkRects rects = StampMarks(image, params, Job);
  EXPECT_EQ(image.Data(), Photo.Data());
  EXPECT_EQ(params.Copyright(), "Opened");
  // An empty software field shows that the EXIF step did not run.
  EXPECT_EQ(params.Software(), "");
  EXPECT_FALSE(rects.Logo);
  EXPECT_FALSE(rects.Text);
}

TEST_F(MarkingTest, EmptyHiddenTextWritesAZeroLength) {
  Job.Switches = {.Text = false, .Logo = false, .Hidden = true, .Exif = false};
  Job.HiddenText.clear();
  TImage image = Photo;
  // Old hidden text is written first, so the test shows that an empty text overwrites it rather
  // than being skipped.
  WriteHiddenText(image, "old text");
  StampMarks(image, PhotoParams, Job);
  // The lowest bit of each of the first 64 bytes must be cleared, so nothing of the old text's
  // start survives.
  for (int j = 0; j < 64; ++j) ASSERT_EQ(image.Data()[j] & 1, 0) << j;
  EXPECT_EQ(ReadHiddenText(image), "");
}

TEST_F(MarkingTest, NoRectangleForMarksNotPlaced) {
  // At 321 wide, the logo is one column wider than the 320-wide photo, so it cannot be placed.
  const TImage tooLarge = PatternImage(321, 10);
  Job.Logo.Logo = &tooLarge;
  Job.Text.Pos = kPosFitted;  // the text has no fitted position: nothing is placed
  TImage image = Photo;
  const TMarkRects rects = StampMarks(image, PhotoParams, Job);
  EXPECT_FALSE(rects.Logo);
  EXPECT_FALSE(rects.Text);
}

// The preview restores into the image it already has: same size, same buffer, same result.
TEST_F(MarkingTest, RepeatedRunsReuseTheBufferAndGiveTheSameResult) {
  TImage image;
  TIOParams params;
  RestoreImage(Photo, PhotoParams, image, params);
  StampMarks(image, params, Job);
  const std::vector<uint8_t> first = image.Data();
  // The raw buffer address lets the checks below tell whether later runs write into the same
  // allocation.
  const uint8_t* buffer = image.Data().data();

  Job.Exif.Overwrite = false;
  RestoreImage(Photo, PhotoParams, image, params);
  EXPECT_EQ(image.Data().data(), buffer);
  EXPECT_EQ(image.Data(), Photo.Data());
  EXPECT_EQ(params.Copyright(), "Opened");
  StampMarks(image, params, Job);
  EXPECT_EQ(image.Data().data(), buffer);
  EXPECT_EQ(image.Data(), first);
  EXPECT_EQ(params.Copyright(), "Opened");
}

TEST(MarkJobFromSettings, TakesEveryValueAndTheLogoOnlyWithALogoFile) {
  // The defaults give the text "Watermark", Arial Black at size 12, position 1, intensity 110 and
  // indents of 20.
  TWatermarkSettings settings = DefaultWatermarkSettings("/p/", "/d/");
  settings.FontColor = 0x123456;
  settings.HiddenText = "h";
  settings.ExifCopyright = "c";
  settings.ExifUserComment = "u";
  settings.ExifOverwrite = true;
  const TImage logo = PatternImage(3, 3);
  const TFontStyle italic{.Italic = true};
  const TMarkSwitches switches{.Text = true, .Logo = true, .Hidden = false, .Exif = true};

  TMarkJob job = MarkJobFromSettings(settings, switches, &logo, italic);
  // The defaults name no logo file, so the logo pointer stays null even though the Logo switch is
  // on and a logo is passed.
  EXPECT_EQ(job.Logo.Logo, nullptr);
  EXPECT_EQ(job.Switches.Hidden, false);
  EXPECT_EQ(job.Text.Text, "Watermark");
  EXPECT_EQ(job.Text.Font.Name, "Arial Black");
  EXPECT_EQ(job.Text.Font.Size, 12);
  EXPECT_EQ(job.Text.Font.Color, 0x123456);
  EXPECT_EQ(job.Text.Font.Style, italic);
  EXPECT_EQ((std::array{job.Text.Pos, job.Text.Intensity, job.Text.IndentX, job.Text.IndentY}),
            (std::array{1, 110, 20, 20}));
  EXPECT_EQ(job.HiddenText, "h");
  EXPECT_EQ(job.Exif.Copyright, "c");
  EXPECT_EQ(job.Exif.Comment, "u");
  EXPECT_TRUE(job.Exif.Overwrite);

  // Once a logo file is named, the job points at the logo passed in and places it fitted.
  settings.LogoFile = "/p/logo.png";
  settings.LogoTransparent = true;
  job = MarkJobFromSettings(settings, switches, &logo, italic);
  EXPECT_EQ(job.Logo.Logo, &logo);
  EXPECT_EQ((std::array{job.Logo.Pos, job.Logo.Intensity, job.Logo.IndentX, job.Logo.IndentY}),
            (std::array{kPosFitted, 150, 20, 20}));
  EXPECT_TRUE(job.Logo.Transparent);
}

}  // namespace

// A flat picture has no texture to fold: the detector finds nothing and does not fall over,
// whatever its size (the window looks at every photo it opens).
TEST(RobustDetection, FlatPicturesGiveNoCode) {
  const std::pair<int, int> sizes[] = {{640, 480}, {1200, 800}, {2000, 1500}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    // Each pixel's three bytes are set by hand to 255, 0, 255 across every row, so the picture is
    // one flat colour.
    TImage flat(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        flat.Row(y)[3 * x] = 255;
        flat.Row(y)[3 * x + 1] = 0;
        flat.Row(y)[3 * x + 2] = 255;
      }
    // Code is an optional and must stay empty for every size.
    EXPECT_FALSE(DetectRobustCode(flat).Code);
  }
}
