// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <string>

#include "engine/HiddenText.h"
#include "engine/Marking.h"
#include "imagelib/ImageFile.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/support/CliRunner.h"
#include "tests/support/TestUtil.h"

namespace {

// Gives only the tool's exit status and, unlike Cli, records no failure, so it suits calls that
// are meant to fail.
int ExitStatus(const std::string& args) { return RunCli(args).Status; }

class MarkCliTest : public ::testing::Test {
protected:
  // Each test gets both input files in its own temporary directory before it runs, so profiles and
  // command lines can name them by path.
  MarkCliTest() {
    TImage logo = PatternImage(30, 20);
    // Row 0 of the logo is painted white across its full width of 30, so the logo's top edge is no
    // longer the plain pattern.
    for (int x = 0; x < 30; ++x) logo.SetPixelColor(x, 0, 0xFFFFFF);
    SaveImageFile(Dir.File("logo.png"), logo, TIOParams());
    SaveImageFile(Dir.File("in.png"), PatternImage(200, 120), TIOParams());
  }

  // Writes the profile to the same marks.prw path on every call, replacing the last one. Only the
  // Water Apply value varies, and the other values mirror the job that Expected builds by hand.
  std::string WriteProfile(const std::string& waterApply) {
    const std::string path = Dir.File("marks.prw");
    std::ofstream(path) << "[Global]\nLogo=" << Dir.File("logo.png") << "\nJPEGQuality=90\n\n"
                        << "[Font]\nName=DejaVu Sans\nSize=20\nColor=255\n\n"
                        << "[Water]\nApply=" << waterApply
                        << "\nText=Vantoria\nPos=4\nIntensity=200\nIndentX=3\nIndentY=3\n\n"
                        << "[Logo]\nApply=1\nPos=0\nIntensity=120\nTransparent=1\n"
                        << "IndentX=5\nIndentY=6\n\n"
                        << "[Hidden]\nApply=1\nText=Grüße\n\n"
                        << "[EXIF]\nApply=1\nOverwrite=0\nCopyright=Ich\nUserComment=Hallo\n";
    return path;
  }

  // What the profile above asks for, stamped in this process.
  TImage Expected(bool text) {
    TImage image, logo;
    TIOParams params, logoParams;
    LoadImageFile(Dir.File("in.png"), image, params);
    LoadImageFile(Dir.File("logo.png"), logo, logoParams);
    TMarkJob job;
    // Only the text switch follows the profile's Water Apply value; the other switches stay as
    // TMarkJob sets them.
    job.Switches.Text = text;
    // The order matches the profile's Logo section: position 0, intensity 120, indents 5 and 6,
    // transparent.
    job.Logo = {&logo, 0, 120, 5, 6, true};
    job.Text = {"Vantoria", {"DejaVu Sans", 20, 255, {}}, 4, 200, 3, 3};
    job.HiddenText = "Grüße";
    job.Exif = {"Ich", false, "Hallo"};
    StampMarks(image, params, job);
    return image;
  }

  // The tool's standard output; fails the test when the tool fails.
  std::string Cli(const std::string& arguments) {
    // The check uses EXPECT rather than ASSERT, so the test goes on and still gets whatever the
    // tool printed.
    const TCliResult r = RunCli(arguments);
    EXPECT_EQ(r.Status, 0) << arguments << ": " << r.Err;
    return r.Out;
  }

  TTempDir Dir;
};

TEST_F(MarkCliTest, AppliesEveryKindTheProfileSwitchesOn) {
  // Runs once with the watermark text on and once with it off, each into its own output file.
  for (const char* apply : {"1", "0"}) {
    const std::string out = Dir.File(std::string("out") + apply + ".png");
    Cli("mark --profile " + ShellQuote(WriteProfile(apply)) + " " +
        ShellQuote(Dir.File("in.png")) + " " + ShellQuote(out));
    // The tool's output is decoded by ImageMagick rather than our reader and must match the
    // in-process stamp byte for byte.
    EXPECT_EQ(DecodeWithImageMagick(out).Data(), Expected(apply[0] == '1').Data()) << apply;
    // Both profiles set Hidden Apply=1, so the hidden text is there whether the watermark was on
    // or off.
    EXPECT_EQ(Cli("hidden " + ShellQuote(out)), "Grüße\n");
  }
}

TEST_F(MarkCliTest, JpegGetsTheProfilesQualityAndExif) {
  const std::string out = Dir.File("out.jpg");
  Cli("mark --profile " + ShellQuote(WriteProfile("1")) + " " + ShellQuote(Dir.File("in.png")) +
      " " + ShellQuote(out));
  // identify's %Q gives the JPEG quality, which must be the profile's JPEGQuality=90.
  EXPECT_EQ(::Run(std::string(kIdentify) + " -format %Q " + ShellQuote(out)), "90");
  EXPECT_EQ(::Run(std::string(kExiv2) + " -q -K Exif.Image.Copyright -K Exif.Image.Software -Pv " +
                ShellQuote(out)),
            "Vantoria\nIch\n");  // in the order of the tag numbers
}

TEST_F(MarkCliTest, HiddenPrintsNothingForAnUnmarkedImage) {
  // An image without hidden text is not an error: the tool exits with 0 and prints nothing.
  EXPECT_EQ(Cli("hidden " + ShellQuote(Dir.File("in.png"))), "");
}

TEST_F(MarkCliTest, WrongCallsFail) {
  const std::string in = ShellQuote(Dir.File("in.png"));
  // Without --profile, and with too few paths or none, the tool ends with status 2.
  EXPECT_EQ(ExitStatus("mark " + in + " out.png"), 2);
  EXPECT_EQ(ExitStatus("mark --profile " + in), 2);
  EXPECT_EQ(ExitStatus("hidden"), 2);
  // A missing profile, and a photo given as the profile: wrong calls, nothing is written.
  for (const std::string& profile : {Dir.File("none.prw"), Dir.File("in.png")})
    EXPECT_EQ(ExitStatus("mark --profile " + ShellQuote(profile) + " " + in + " " +
                         ShellQuote(Dir.File("out.png"))),
              2)
        << profile;
  // None of the failing mark calls may leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(Dir.File("out.png")));
  // A hidden call on a file that does not exist ends with 1, unlike the wrong calls above, which
  // end with 2.
  EXPECT_EQ(ExitStatus("hidden " + ShellQuote(Dir.File("none.png"))), 1);
}

}  // namespace
