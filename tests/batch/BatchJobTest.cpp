// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/BatchJob.h"
#include "batch/Resample.h"
#include "engine/HiddenText.h"
#include "imagelib/ImageFile.h"
#include "tests/support/TestUtil.h"

namespace {

// Indices into the output file-type list that OutputExtension and ConversionType read. The naming
// tests show that 2 converts to JPEG and 6 gives ".png".
constexpr int32_t kJpgIndex = 2, kPngIndex = 6, kWebpIndex = 14;

// Each test starts from the same run in a fresh temporary folder: text, hidden text and EXIF
// marking on, logo off, and output written beside the source with the "_w" suffix in the source's
// own type.
class BatchJobTest : public ::testing::Test {
 protected:
  BatchJobTest() {
    Run.Settings.WaterText = "Probe";
    Run.Settings.FontName = "DejaVu Sans";
    Run.Settings.FontSize = 10;
    Run.Settings.HiddenText = "versteckter Text";
    Run.Settings.ExifCopyright = "Fotograf";
    // The switches are in the order text, logo, hidden, EXIF, which is the order the naming test
    // prints them in. The logo stays off because no logo image is set.
    Run.Switches = {true, false, true, true};
    // Derived after the settings above are filled in. Tests that need a different value, such as
    // the logo position, set the Values field directly instead of re-deriving.
    Run.Values = RunValuesFromSettings(Run.Settings);
    // Suffix naming with no target folder, keeping the source's type. The format index 0 is
    // therefore ignored.
    Run.Output = {TNameMode::Suffix, "", true, 0};
  }

  // Writes a fixture image into the temporary folder and returns its path. The quality reaches the
  // writer as JpegQuality; the quality-keeping test below relies on it being stored in the JPEG.
  std::string Save(const std::string& name, const TImage& image, int quality = 80) {
    TIOParams params;
    params.JpegQuality = quality;
    const std::string path = Dir.File(name);
    SaveImageFile(path, image, params);
    return path;
  }

  TTempDir Dir;
  TBatchRun Run;
};

TEST_F(BatchJobTest, HiddenTextSurvivesAResizingRunIntoPng) {
  const std::string source = Save("foto.jpg", MakePhotoLikeImage(300, 200));
  // Only the width is given. At 300 x 200 the aspect ratio is kept, so the height becomes 200 *
  // 150 / 300 = 100, as checked below.
  Run.Settings.ResizeApply = true;
  Run.Settings.ResizeWidth = 150;
  // Converts to PNG, so the suffix name becomes foto_w.png although the source is a JPEG.
  Run.Output = {TNameMode::Suffix, "", false, kPngIndex};
  const TBatchFileResult result = ProcessBatchFile(source, Run, nullptr);
  ASSERT_EQ(result.Status, TBatchStatus::Written) << result.Reason;
  EXPECT_EQ(result.Output, Dir.File("foto_w.png"));
  TImage image;
  TIOParams params;
  LoadImageFile(result.Output, image, params);
  EXPECT_EQ(image.Width(), 150);
  EXPECT_EQ(image.Height(), 100);
  EXPECT_EQ(ReadHiddenText(image), "versteckter Text");
  EXPECT_EQ(params.Copyright(), "Fotograf");
  // The run writes PNG, which is lossless, so no type is reported as losing the hidden text.
  EXPECT_TRUE(TypesLosingHiddenText(Run, {source}).empty());
}

// WebP is lossless at quality 100 only, and only there the hidden text comes back.
TEST_F(BatchJobTest, HiddenTextSurvivesIntoWebpAtQualityHundredOnly) {
  // The source is a PNG, so the WebP write is the only lossy step.
  const std::string source = Save("foto.png", MakePhotoLikeImage(300, 200));
  Run.Output = {TNameMode::Suffix, "", false, kWebpIndex};
  struct TCase {
    int Quality;
    bool Keeps;
  } cases[] = {{100, true}, {99, false}, {80, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Quality);
    // The setting named JpegQuality also drives the WebP writer.
    Run.Settings.JpegQuality = c.Quality;
    const TBatchFileResult result = ProcessBatchFile(source, Run, nullptr);
    ASSERT_EQ(result.Status, TBatchStatus::Written) << result.Reason;
    EXPECT_EQ(result.Output, Dir.File("foto_w.webp"));
    TImage image;
    TIOParams params;
    LoadImageFile(result.Output, image, params);
    EXPECT_EQ(params.SourceType, TFileTypeId::Webp);
    EXPECT_EQ(ReadHiddenText(image) == "versteckter Text", c.Keeps);
    EXPECT_EQ(params.Copyright(), "Fotograf");
    // The warning list agrees with what was actually read back: it is empty at 100, and names
    // "WebP" below that.
    EXPECT_EQ(TypesLosingHiddenText(Run, {source}),
              c.Keeps ? std::vector<std::string>{} : std::vector<std::string>{"WebP"});
  }
}

TEST_F(BatchJobTest, NamesTheOutputTypesThatLoseTheHiddenText) {
  const std::vector<std::string> sources = {"a.png", "b.gif", "c.JPG", "d.jpeg", "e.wbmp",
                                            "f.webp", "g.avif", "h.jxl"};
  // With each source kept in its own type at quality 90, every lossy type is named. Each is named
  // once and in first-seen order, so "c.JPG" and "d.jpeg" give a single "JPEG". PNG is never
  // named.
  Run.Settings.JpegQuality = 90;
  EXPECT_EQ(TypesLosingHiddenText(Run, sources),
            (std::vector<std::string>{"GIF", "JPEG", "WBMP", "WebP", "AVIF", "JXL"}));
  // At quality 100, WebP and JXL drop out of the list, while GIF, JPEG, WBMP and AVIF stay in it.
  Run.Settings.JpegQuality = 100;
  EXPECT_EQ(TypesLosingHiddenText(Run, sources),
            (std::vector<std::string>{"GIF", "JPEG", "WBMP", "AVIF"}));
  // A RAW or HEIC kept in its type is written as JPEG.
  EXPECT_EQ(TypesLosingHiddenText(Run, {"a.png", "b.nef", "c.heic"}),
            std::vector<std::string>{"JPEG"});
  // Converting every file to JPEG names JPEG even for a PNG source.
  Run.Output = {TNameMode::Suffix, "", false, kJpgIndex};
  EXPECT_EQ(TypesLosingHiddenText(Run, {"a.png"}), std::vector<std::string>{"JPEG"});
  // Converting everything to PNG loses nothing, even from lossy sources.
  Run.Output = {TNameMode::Suffix, "", false, kPngIndex};
  EXPECT_TRUE(TypesLosingHiddenText(Run, sources).empty());
  // With hidden text switched off, there is nothing to lose, whatever the types.
  Run.Switches.Hidden = false;
  Run.Output = {TNameMode::Suffix, "", true, 0};
  EXPECT_TRUE(TypesLosingHiddenText(Run, sources).empty());
}

TEST_F(BatchJobTest, UnreadableFileInTheMiddleIsReportedAndNotWritten) {
  const TImage first = MakeTestImage(64, 48), last = MakePhotoLikeImage(80, 40);
  const std::vector<std::string> sources = {Save("a.png", first), Dir.File("kaputt.png"),
                                            Dir.File("fehlt.png"), Save("c.png", last)};
  // 500 bytes of noise under a .png name. The next input, "fehlt.png", is never created at all.
  WriteBytes(sources[1], Noise(500, 7));
  std::vector<TBatchFileResult> results;
  // One run serves all four files, so nothing from a failed file may carry over into the next one.
  for (const auto& source : sources) results.push_back(ProcessBatchFile(source, Run, nullptr));
  EXPECT_EQ(results[0].Status, TBatchStatus::Written);
  for (int i : {1, 2}) {
    EXPECT_EQ(results[i].Status, TBatchStatus::Failed) << sources[i];
    EXPECT_FALSE(results[i].Reason.empty());
    // A failure leaves no output file behind, not even an empty or partial one.
    EXPECT_FALSE(std::filesystem::exists(results[i].Output)) << results[i].Output;
  }
  EXPECT_EQ(results[3].Status, TBatchStatus::Written);
  // The file after the broken one carries its own pixels, not the one before it.
  TImage image;
  TIOParams params;
  LoadImageFile(results[3].Output, image, params);
  EXPECT_EQ(image.Width(), 80);
  // The text stamp changes some pixels, so an exact match is not expected. A PSNR above 20 against
  // its own source shows these are still this file's pixels.
  EXPECT_GT(Psnr(image, last), 20.0);
}

TEST_F(BatchJobTest, SuffixRunsTwiceReplaceTheFirstOutputAndMarkAMarkedFile) {
  const std::string source = Save("urlaub.png", MakeTestImage(90, 60));
  const auto first = ProcessBatchFile(source, Run, nullptr);
  ASSERT_EQ(first.Status, TBatchStatus::Written);
  const auto firstBytes = ReadBytes(first.Output);
  // Changing the text makes the second output differ from the first while keeping the same name.
  Run.Settings.WaterText = "Zweiter Lauf";
  const auto again = ProcessBatchFile(source, Run, nullptr);
  ASSERT_EQ(again.Status, TBatchStatus::Written);
  EXPECT_EQ(again.Output, first.Output);
  EXPECT_NE(ReadBytes(again.Output), firstBytes);
  // Running over an output appends a second suffix rather than recognising the first one.
  const auto twice = ProcessBatchFile(first.Output, Run, nullptr);
  ASSERT_EQ(twice.Status, TBatchStatus::Written);
  EXPECT_EQ(twice.Output, Dir.File("urlaub_w_w.png"));
  // Skipping existing outputs leaves them alone.
  Run.SkipExisting = true;
  const auto skipped = ProcessBatchFile(source, Run, nullptr);
  EXPECT_EQ(skipped.Status, TBatchStatus::Skipped);
  // The skipped result still names the existing file, and its bytes are left as the second run
  // wrote them.
  EXPECT_EQ(ReadBytes(again.Output), ReadBytes(skipped.Output));
}

// The logo is 120 wide and the photo only 100, so it cannot be placed. Only the logo switch is on.
TEST_F(BatchJobTest, LogoLargerThanThePhotoIsLeftOutWithANote) {
  const TImage logo = MakeTestImage(120, 30);
  Run.Logo = &logo;
  Run.Settings.LogoFile = "logo.png";
  Run.Switches = {false, true, false, false};
  // Both a fixed position and kPosFitted must leave the logo out and add one note giving the
  // logo's size.
  for (int32_t pos : {0, kPosFitted}) {
    Run.Values.LogoPos = pos;
    const std::string source = Save("klein.png", MakeTestImage(100, 80));
    const auto result = ProcessBatchFile(source, Run, nullptr);
    ASSERT_EQ(result.Status, TBatchStatus::Written) << result.Reason;
    ASSERT_EQ(result.Notes.size(), 1u) << pos;
    EXPECT_NE(result.Notes[0].find("120 x 30"), std::string::npos) << result.Notes[0];
    TImage image;
    TIOParams params;
    LoadImageFile(result.Output, image, params);
    // The PNG round trip is lossless and nothing else was switched on, so the output equals the
    // unmarked image exactly.
    ExpectSameImage(MakeTestImage(100, 80), image);
  }
  // A 300 x 200 photo has room for the logo, so no note is added.
  const std::string big = Save("gross.png", MakeTestImage(300, 200));
  const auto stamped = ProcessBatchFile(big, Run, nullptr);
  EXPECT_TRUE(stamped.Notes.empty());
}

TEST_F(BatchJobTest, OnlyExifTaggingKeepsTheJpegQuality) {
  // The source is stored at quality 93, which differs from the 80 the run writes with when it
  // re-encodes.
  const std::string source = Save("q.jpg", MakePhotoLikeImage(128, 96), 93);
  struct TCase {
    TMarkSwitches Switches;
    int Quality;
  };
  for (const TCase& c :
       {TCase{{false, false, false, true}, 93}, TCase{{true, false, false, true}, 80}}) {
    Run.Switches = c.Switches;
    const auto result = ProcessBatchFile(source, Run, nullptr);
    ASSERT_EQ(result.Status, TBatchStatus::Written) << result.Reason;
    TImage image;
    TIOParams params;
    LoadImageFile(result.Output, image, params);
    EXPECT_EQ(params.JpegQuality, c.Quality);
  }
}

TEST_F(BatchJobTest, FailedWriteLeavesTheSourceWhole) {
  const std::string source = Save("quelle.png", MakeTestImage(40, 30));
  const auto before = ReadBytes(source);
  // A target folder that does not exist, and a type that has no writer.
  Run.Output = {TNameMode::ToDir, Dir.File("fehlt/"), true, 0};
  const auto missing = ProcessBatchFile(source, Run, nullptr);
  EXPECT_EQ(missing.Status, TBatchStatus::Failed);
  EXPECT_FALSE(missing.Reason.empty());
  // PNG bytes under a .cur name: the file is read, but writing it back in its own type fails in
  // overwrite mode.
  std::filesystem::copy_file(source, Dir.File("zeiger.cur"));
  Run.Output = {TNameMode::Overwrite, "", true, 0};
  const auto noWriter = ProcessBatchFile(Dir.File("zeiger.cur"), Run, nullptr);
  EXPECT_EQ(noWriter.Status, TBatchStatus::Failed);
  EXPECT_EQ(ReadBytes(source), before);
  EXPECT_EQ(ReadBytes(Dir.File("zeiger.cur")), before);
}

// Every output records the run; marking it again with the same settings is skipped before its
// pixels are touched, so re-running over marked files changes no byte. Other settings, or
// marking again on purpose, stamp it anew.
TEST_F(BatchJobTest, AFileMarkedWithTheseSettingsIsNotMarkedTwice) {
  // Overwrite mode makes the marked file the source itself, so reading the source back reads the
  // output.
  Run.Output = {TNameMode::Overwrite, "", true, 0};
  // Fills Run.Record before the per-file copies are made, so each copy carries the record.
  SetMarkingRecord(Run);
  ASSERT_EQ(Run.Record.SettingsDigest.size(), 64u);
  EXPECT_EQ(Run.Record.Program, "Vantoria");
  for (const char* name : {"a.jpg", "b.png", "c.tif"}) {
    SCOPED_TRACE(name);
    const std::string source = Save(name, MakePhotoLikeImage(160, 120));
    // A copy per file, so that setting Remark and changing the text in one pass do not leak into
    // the next file.
    TBatchRun run = Run;
    const auto first = ProcessBatchFile(source, run, nullptr);
    ASSERT_EQ(first.Status, TBatchStatus::Written) << first.Reason;
    TImage image;
    TIOParams params;
    LoadImageFile(source, image, params);
    // The record is stored in, and read back from, each of JPEG, PNG and TIFF.
    EXPECT_EQ(params.Marking, Run.Record);
    const auto marked = ReadBytes(source);

    const auto again = ProcessBatchFile(source, run, nullptr);
    EXPECT_EQ(again.Status, TBatchStatus::Skipped);
    EXPECT_EQ(again.Reason, kAlreadyMarked);
    EXPECT_EQ(ReadBytes(source), marked);

    // Remark stamps the file even though its record matches.
    run.Remark = true;
    EXPECT_EQ(ProcessBatchFile(source, run, nullptr).Status, TBatchStatus::Written);
    run.Remark = false;
    run.Settings.WaterText = "Anders";
    // The record is recomputed after the text change. The new digest differs from the one stored
    // in the file, so the file is marked again.
    SetMarkingRecord(run);
    EXPECT_NE(run.Record.SettingsDigest, Run.Record.SettingsDigest);
    EXPECT_EQ(ProcessBatchFile(source, run, nullptr).Status, TBatchStatus::Written);
  }
}

// The digest follows every value that shapes an output, and only those.
TEST_F(BatchJobTest, TheRecordsDigestFollowsWhatShapesTheOutput) {
  SetMarkingRecord(Run);
  const std::string base = Run.Record.SettingsDigest;
  // Each change is applied to its own copy of the run, so each one is tested against the base
  // alone.
  const std::vector<std::pair<const char*, std::function<void(TBatchRun&)>>> changes = {
      {"text", [](TBatchRun& r) { r.Settings.WaterText += "!"; }},
      {"position", [](TBatchRun& r) { r.Values.WaterPos = 8; }},
      {"hidden text", [](TBatchRun& r) { r.Settings.HiddenText = "x"; }},
      {"copyright", [](TBatchRun& r) { r.Settings.ExifCopyright = "y"; }},
      {"resize", [](TBatchRun& r) { r.Settings.ResizeApply = true; }},
      {"conversion", [](TBatchRun& r) { r.Output = {TNameMode::Suffix, "", false, kPngIndex}; }},
      {"switches", [](TBatchRun& r) { r.Switches.Text = false; }},
  };
  for (const auto& [name, change] : changes) {
    TBatchRun run = Run;
    change(run);
    SetMarkingRecord(run);
    EXPECT_NE(run.Record.SettingsDigest, base) << name;
  }
  TBatchRun same = Run;
  // Neither the last image folder nor the logo intensity shapes an output here. The logo switch is
  // off in the fixture's {true, false, true, true}.
  same.Settings.LastImageDir = "/anderswo/";
  same.Settings.LogoIntensity = 10;  // the logo is switched off
  SetMarkingRecord(same);
  EXPECT_EQ(same.Record.SettingsDigest, base);
}

}  // namespace
